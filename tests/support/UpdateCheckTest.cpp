#include "UpdateCheck.h"
#include "LoopbackServer.h"
#include "TempFolder.h"
#include "UpdateCheckInternal.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zk::ui::update {
namespace {

using namespace detail;
using nlohmann::json;
using support::UserDefaults;
using test::LoopbackServer;
using test::readFile;
using test::TempFolder;
using test::writeFile;
using Reply = LoopbackServer::Reply;
using Mode = LoopbackServer::Mode;

const std::string kPath = "/zelvik_sound_plugins/version.json";
constexpr double kNow = 790000000.0; // seconds since 2001: in 2026
double clockValue = kNow;
double fakeClock() {
    return clockValue;
}

Reply manifest(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

std::string nestedPlugins(int depth) {
    std::string s = R"({"version": "2.0", "plugins": )";
    for (int i = 0; i < depth; ++i)
        s += "{\"a\": ";
    s += "1";
    for (int i = 0; i < depth; ++i)
        s += "}";
    return s + "}";
}

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("NO_PROXY", "127.0.0.1", 1);
        ::unsetenv("ZK_UPDATE_URL");
        clockValue = kNow;
        testing::reset();
        testing::setStore(&store);
        testing::setClock(&fakeClock);
        testing::setBuiltInUrl(server.url(kPath));
        testing::setTimeout(1.0);
    }
    void TearDown() override {
        testing::finish(10);
        testing::reset();
        testing::setStore(nullptr);
        testing::setClock(nullptr);
        testing::setBuiltInUrl("");
        testing::setTimeout(0);
        ::unsetenv("ZK_UPDATE_URL");
    }

    // A fresh check in this process; how many manifests it stored.
    int32_t runCheck() {
        testing::reset();
        const int32_t before = generation();
        check();
        EXPECT_TRUE(testing::finish(10)) << "the request did not end";
        return generation() - before;
    }

    TempFolder dir;
    UserDefaults store{dir / "defaults.json"};
    LoopbackServer server;
};

TEST_F(UpdateCheck, StoresTheManifestUnderItsKeysAndKeepsEverythingElse) {
    ASSERT_TRUE(store.setValues(json{{"ZELVIK.tolvalite500m.uiScale", 1.5},
                                     {"someone.else", {{"a", "b"}}},
                                     {kUrlKey, "https://old.invalid/"}}));
    server.route(kPath, manifest(R"({"version": "1.2.0", "url": "https://x.invalid/notes",
        "plugins": {"tolvalite": {"version": "1.2.0", "build": 7}}, "extra": [1]})"));

    EXPECT_EQ(runCheck(), 1);
    EXPECT_EQ(server.paths(), std::vector<std::string>{kPath});
    // Always asks the server, past any cache on the way.
    EXPECT_NE(server.requests().at(0).find("Cache-Control: no-cache"), std::string::npos);

    const json expected = {
        {"ZELVIK.tolvalite500m.uiScale", 1.5},
        {"someone.else", {{"a", "b"}}},
        {"ZELVIK.update.latest", "1.2.0"},
        {"ZELVIK.update.url", "https://x.invalid/notes"},
        {"ZELVIK.update.plugins", {{"tolvalite", {{"version", "1.2.0"}, {"build", 7}}}}},
        {"ZELVIK.update.checkedAt", kNow},
    };
    EXPECT_EQ(json::parse(readFile(store.path())), expected);
}

TEST_F(UpdateCheck, VersionOnlyManifestLeavesTheUrlAndRemovesThePlugins) {
    ASSERT_TRUE(store.setValues(json{{kUrlKey, "https://old.invalid/"},
                                     {kPluginsKey, {{"p", 1}}},
                                     {kCheckedAtKey, kNow - 86400}}));
    server.route(kPath, manifest(R"({"version": "3.0", "url": 5, "plugins": "none"})"));

    EXPECT_EQ(runCheck(), 1);
    EXPECT_EQ(store.string(kLatestKey), "3.0");
    EXPECT_EQ(store.string(kUrlKey), "https://old.invalid/");
    EXPECT_FALSE(store.dictionary(kPluginsKey));
    EXPECT_EQ(store.number(kCheckedAtKey), kNow);
}

TEST_F(UpdateCheck, AnswersThatAreNotAManifestStoreNothing) {
    Reply oversize = manifest(R"({"version": "2.0")" + std::string(300 * 1024, ' ') + "}");
    Reply oversizeUnannounced = oversize;
    oversizeUnannounced.contentLength = false;
    Reply endless;
    endless.mode = Mode::Endless;
    Reply notFound = manifest("<html>not here</html>");
    notFound.status = 404;
    const std::pair<const char*, Reply> cases[] = {
        {"numeric version", manifest(R"({"version": 2, "url": "https://x.invalid/"})")},
        {"null version", manifest(R"({"version": null})")},
        {"no version", manifest(R"({"url": "https://x.invalid/", "plugins": {}})")},
        {"array", manifest(R"([{"version": "2.0"}])")},
        {"string", manifest(R"("2.0")")},
        {"not JSON", manifest("version=2.0")},
        {"truncated", manifest(R"({"version": "2.0")")},
        {"empty", manifest("")},
        {"error page", notFound},
        {"nested too deep", manifest(nestedPlugins(40))},
        {"nested 100000 deep", manifest(std::string(100000, '[') + std::string(100000, ']'))},
        {"over the size cap", oversize},
        {"over the size cap, no length", oversizeUnannounced},
        {"endless", endless},
    };
    const std::string stored = R"({"ZELVIK.update.latest": "1.0", "other": 1})";
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        writeFile(store.path(), stored);
        server.route(kPath, reply);
        server.clearLog();
        EXPECT_EQ(runCheck(), 0);
        EXPECT_EQ(server.paths().size(), 1u);
        EXPECT_EQ(readFile(store.path()), stored);
    }
    // Just under the limits, the same shapes are accepted.
    server.route(kPath, manifest(nestedPlugins(30) + std::string(200 * 1024, ' ')));
    EXPECT_EQ(runCheck(), 1);
    EXPECT_EQ(store.string(kLatestKey), "2.0");
}

TEST_F(UpdateCheck, ThrottleHoldsTheBuiltInUrlForTwelveHoursAfterAStoredManifest) {
    server.route(kPath, manifest(R"({"version": "2.0", "plugins": {}})"));
    server.route("/other.json", manifest(R"({"version": "2.1", "plugins": {}})"));
    struct Case {
        const char* name;
        bool plugins;
        double age;
        bool variable;
        bool asks;
    };
    const Case cases[] = {
        {"no manifest stored yet", false, 60, false, true},
        {"11 h 59 min", true, 43140, false, false},
        {"12 h less a millisecond", true, 43199.999, false, false},
        {"exactly 12 h", true, 43200, false, true},
        {"a minute, variable set", true, 60, true, true},
        {"checked in the future", true, -3600, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(store.path(), "{}");
        ASSERT_TRUE(store.setNumber(kCheckedAtKey, kNow - c.age));
        if (c.plugins) {
            ASSERT_TRUE(store.setDictionary(kPluginsKey, json::object()));
        }
        if (c.variable) ::setenv("ZK_UPDATE_URL", server.url("/other.json").c_str(), 1);
        server.clearLog();

        EXPECT_EQ(runCheck(), c.asks ? 1 : 0);
        const std::vector<std::string> asked = server.paths();
        EXPECT_EQ(asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(asked.at(0), c.variable ? "/other.json" : kPath);
            EXPECT_EQ(store.number(kCheckedAtKey), kNow);
        } else {
            EXPECT_EQ(store.number(kCheckedAtKey), kNow - c.age);
        }
        ::unsetenv("ZK_UPDATE_URL");
    }
}

TEST_F(UpdateCheck, RunsOncePerProcess) {
    server.route("/m.json", manifest(R"({"version": "2.0"})"));
    ::setenv("ZK_UPDATE_URL", server.url("/m.json").c_str(), 1); // no throttle to hide behind
    EXPECT_EQ(runCheck(), 1);
    const int32_t seen = generation();
    check();
    check();
    EXPECT_TRUE(testing::finish(10));
    EXPECT_EQ(server.paths().size(), 1u);
    EXPECT_EQ(generation(), seen);
}

TEST_F(UpdateCheck, OnlyHttpAndHttpsAreAsked) {
    TempFolder files;
    writeFile(files / "version.json", R"({"version": "6.6.6"})");
    Reply toFile;
    toFile.status = 302;
    toFile.headers = "Location: file://" + (files / "version.json") + "\r\n";
    server.route("/to-file", toFile);
    Reply loop;
    loop.status = 302;
    loop.headers = "Location: /loop\r\n";
    server.route("/loop", loop);
    Reply once;
    once.status = 301;
    once.headers = "Location: " + kPath + "\r\n";
    server.route("/moved", once);
    server.route(kPath, manifest(R"({"version": "2.0"})"));

    struct Case {
        std::string url;
        std::size_t requests;
        int32_t stored;
    };
    const Case cases[] = {
        {"file://" + (files / "version.json"), 0, 0},
        {"ftp://127.0.0.1/version.json", 0, 0},
        {"not a url", 0, 0},
        {"//127.0.0.1/version.json", 0, 0},
        {server.url("/to-file"), 1, 0},
        {server.url("/loop"), 4, 0}, // the first request and three redirects
        {server.url("/moved"), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ::setenv("ZK_UPDATE_URL", c.url.c_str(), 1);
        server.clearLog();
        EXPECT_EQ(runCheck(), c.stored);
        EXPECT_EQ(server.paths().size(), c.requests);
    }
}

TEST_F(UpdateCheck, ServerThatStallsCostsOneBoundedRequest) {
    const std::string stored = R"({"kept": true})";
    for (Mode mode : {Mode::Silent, Mode::Trickle}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Reply stall;
        stall.mode = mode;
        server.route(kPath, stall);
        server.clearLog();
        writeFile(store.path(), stored);
        EXPECT_EQ(runCheck(), 0); // the 1 s limit of the test ends it
        EXPECT_EQ(server.paths().size(), 1u);
        EXPECT_EQ(readFile(store.path()), stored);
    }
}

TEST_F(UpdateCheck, HostExitsCleanlyWhileARequestIsInFlight) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Reply stall;
            stall.mode = Mode::Silent;
            server.route(kPath, stall);
            testing::setTimeout(60);
            check();
            // exit skips the fixture's destructor, so this process's folder goes here.
            std::filesystem::remove_all(dir.path());
            std::exit(7); // the worker is cancelled, not waited for
        },
        ::testing::ExitedWithCode(7), "");
}

// A manifest within the fetch limit but built to blow up when stored (deep nesting that
// indentation would multiply, a long flat list, oversized strings, a flood of products) is kept
// in a small flat form: the user's settings beside it still read back, however often it comes.
TEST_F(UpdateCheck, HostileManifestIsStoredSmallAndKeepsTheUsersSettings) {
    const std::string scaleKey = "ZELVIK.tolvalite500m.uiScale";
    const auto nestedProducts = [] {
        std::string body = R"({"version": "2.0", "plugins": {)";
        for (int k = 0; body.size() < 240 * 1024; ++k)
            body += (k ? ", \"p" : "\"p") + std::to_string(k) +
                    "\": {\"f\": " + std::string(28, '[') + "1" + std::string(28, ']') + "}";
        return body + "}}";
    };
    const auto flatList = [] {
        std::string body = R"({"version": "2.0", "plugins": {"tolvalite": {"list": [1)";
        while (body.size() < 240 * 1024)
            body += ",1";
        return body + "]}}}";
    };
    const auto longStrings = [] {
        const std::string text(70 * 1024, 'x');
        return R"({"version": "2.0", "url": ")" + text + R"(", "plugins": {"a": ")" + text +
               R"(", "b": {"c": ")" + text + "\"}}}";
    };
    const std::pair<const char*, std::string> cases[] = {
        {"products nested 32 deep", nestedProducts()}, // the deepest taken
        {"a flat list", flatList()},
        {"long strings", longStrings()},
    };
    ::setenv("ZK_UPDATE_URL", server.url("/hostile.json").c_str(), 1); // no throttle
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        ASSERT_LT(body.size(), 256u * 1024) << "within the fetch limit";
        ASSERT_GT(body.size(), 200u * 1024);
        writeFile(store.path(), "{}");
        ASSERT_TRUE(store.setNumber(scaleKey, 1.5));
        server.route("/hostile.json", manifest(body));
        for (int run = 0; run < 4; ++run)
            EXPECT_EQ(runCheck(), 1);

        EXPECT_EQ(store.number(scaleKey), 1.5);
        EXPECT_EQ(store.string(kLatestKey), "2.0");
        EXPECT_LT(std::filesystem::file_size(store.path()), kPluginsMaxBytes + 1024);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos)
                << entry.path();
        const std::optional<json> plugins = store.dictionary(kPluginsKey);
        ASSERT_TRUE(plugins);
        EXPECT_LE(plugins->size(), kPluginsMaxEntries);
        // Nothing nested below a product's member list, no list or string past its limit.
        for (const auto& [product, value] : plugins->items()) {
            EXPECT_FALSE(value.is_array()) << product;
            if (!value.is_object()) continue;
            for (const auto& [field, v] : value.items()) {
                if (v.is_array()) {
                    EXPECT_LE(v.size(), kListMaxItems) << product << "." << field;
                    for (const json& item : v)
                        EXPECT_TRUE(item.is_primitive()) << product << "." << field;
                }
                EXPECT_FALSE(v.is_object()) << product << "." << field;
                if (v.is_string()) {
                    EXPECT_LE(v.get<std::string>().size(), kTextMaxBytes);
                }
            }
        }
    }
    EXPECT_FALSE(store.string(kUrlKey)) << "a 70 KB url is not taken";
    // A "version" of 100 KB is not a version: nothing is stored.
    writeFile(store.path(), "{}");
    ASSERT_TRUE(store.setNumber(scaleKey, 1.25));
    server.route("/hostile.json",
                 manifest(R"({"version": ")" + std::string(100 * 1024, '9') + "\"}"));
    EXPECT_EQ(runCheck(), 0);
    EXPECT_EQ(json::parse(readFile(store.path())), (json{{scaleKey, 1.25}}));
}

// A manifest's products are kept in its order up to the limits, and a plain product list
// within them is stored as received.
TEST(UpdateManifest, KeepsTheProductsWithinTheLimits) {
    std::string body = R"({"version": "2.0", "plugins": {)";
    for (int k = 0; k < 100; ++k)
        body += (k ? ", \"p" : "\"p") + std::to_string(1000 + k) +
                R"(": {"version": "1.0", "tags": [1, "a", true, null, [2]], "deep": {"x": 1}})";
    body += "}}";
    const std::optional<Manifest> m = parseManifest(body);
    ASSERT_TRUE(m && m->plugins);
    EXPECT_EQ(m->plugins->size(), kPluginsMaxEntries);
    EXPECT_EQ(m->plugins->at("p1000"),
              (json{{"version", "1.0"}, {"tags", json::array({1, "a", true, nullptr})}}));
}

TEST(UpdateManifest, BuiltInUrlPointsAtTheManifestOnTheConfiguredHost) {
    const std::string url = builtInUrl();
    EXPECT_EQ(url.rfind("https://", 0), 0u);
    EXPECT_TRUE(url.ends_with("/zelvik_sound_plugins/version.json")) << url;
}

} // namespace
} // namespace zk::ui::update
