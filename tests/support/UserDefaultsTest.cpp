#include "UserDefaults.h"
#include "DefaultsPath.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace zk::support {
namespace {

using nlohmann::json;
using test::readFile;
using test::TempFolder;
using test::writeFile;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string nested(int depth) {
    std::string s = "{\"k\": ";
    for (int i = 0; i < depth; ++i)
        s += "[";
    for (int i = 0; i < depth; ++i)
        s += "]";
    return s + "}";
}

TEST(DefaultsPath, FollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/x/conf", "/home/u", "/x/conf/zelvik/defaults.json"},
        {nullptr, "/home/u", "/home/u/.config/zelvik/defaults.json"},
        {"", "/home/u", "/home/u/.config/zelvik/defaults.json"},
        {"conf", "/home/u", "/home/u/.config/zelvik/defaults.json"},
        {nullptr, "home/u", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(defaultsPathFor(c.xdg, c.home), c.expected);
    }
}

TEST(UserDefaults, ValuesReadBackOnlyAsTheirOwnType) {
    TempFolder dir;
    const std::string path = dir / "new/zelvik/defaults.json";
    UserDefaults store(path);
    ASSERT_TRUE(store.setNumber("n", 1.25));
    ASSERT_TRUE(store.setString("s", "text"));
    ASSERT_TRUE(store.setDictionary("d", json{{"k", {1, 2}}}));

    // Private to the user: missing folders 0700, the new file 0600.
    EXPECT_EQ(modeOf(dir / "new"), 0700u);
    EXPECT_EQ(modeOf(dir / "new/zelvik"), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);

    const UserDefaults other(path); // reads go to the file
    EXPECT_EQ(other.number("n"), 1.25);
    EXPECT_EQ(other.string("s"), "text");
    EXPECT_EQ(other.dictionary("d"), (json{{"k", {1, 2}}}));
    EXPECT_FALSE(other.string("n"));
    EXPECT_FALSE(other.dictionary("n"));
    EXPECT_FALSE(other.number("s"));
    EXPECT_FALSE(other.number("d"));
    EXPECT_FALSE(other.string("d"));
    EXPECT_EQ(other.doubleForKey("s"), 0.0);
    EXPECT_EQ(other.doubleForKey("absent"), 0.0);

    // Values written by someone else: integers are numbers; booleans, nulls and arrays are
    // none of the three types.
    writeFile(path, R"({"i": 3, "b": true, "z": null, "a": [1], "n": 2.5})");
    EXPECT_EQ(other.number("i"), 3.0);
    EXPECT_EQ(other.number("n"), 2.5);
    EXPECT_FALSE(other.number("b"));
    EXPECT_FALSE(other.string("z"));
    EXPECT_FALSE(other.dictionary("a"));
}

TEST(UserDefaults, RefusedValuesChangeNothing) {
    TempFolder dir;
    const std::string path = dir / "defaults.json";
    UserDefaults store(path);
    ASSERT_TRUE(store.setNumber("kept", 1));
    const std::string before = readFile(path);
    json deep = json::object();
    for (int i = 0; i < 150; ++i)
        deep = json{{"k", std::move(deep)}};

    EXPECT_FALSE(store.setNumber("x", std::nan("")));
    EXPECT_FALSE(store.setNumber("x", std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(store.setString("x", "\xff\xfe not UTF-8"));
    EXPECT_FALSE(store.setDictionary("x", json::array({1, 2})));
    EXPECT_FALSE(store.setDictionary("x", deep));
    EXPECT_FALSE(store.setValues(json{{"x", true}}));
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"defaults.json", "defaults.json.lock"}));
}

TEST(UserDefaults, KeepsWhatItDoesNotKnowAndTheFileMode) {
    TempFolder dir;
    const std::string path = dir / "defaults.json";
    const json foreign = json::parse(R"({"b": false, "z": null, "a": [1, {"x": "y"}],
        "o": {"deep": {"er": 1}}, "s": "text", "u": 18446744073709551615})");
    writeFile(path, foreign.dump());
    ::chmod(path.c_str(), 0644);
    UserDefaults store(path);

    ASSERT_TRUE(store.setNumber("new", 2));
    json expected = foreign;
    expected["new"] = 2;
    EXPECT_EQ(json::parse(readFile(path)), expected);
    EXPECT_EQ(modeOf(path), 0644u);

    // Removing, and writes that change nothing.
    ASSERT_TRUE(store.remove("new"));
    EXPECT_EQ(json::parse(readFile(path)), foreign);
    const std::string before = readFile(path);
    EXPECT_TRUE(store.remove("absent"));
    EXPECT_TRUE(store.setString("s", "text"));
    EXPECT_EQ(readFile(path), before);
}

TEST(UserDefaults, FileThatIsNotAStoreIsSetAsideBeforeAWrite) {
    const std::string cases[] = {
        "{\"a\": 1",                 // truncated
        "[1, 2]",                    // JSON, but not an object
        "\"text\"",                  //
        "42",                        //
        std::string("\x00\xff{", 3), // binary
        nested(300),                 // nested deeper than the store accepts
        "{\"a\": 1} trailing",       //
    };
    for (const std::string& original : cases) {
        SCOPED_TRACE(original.substr(0, 20));
        TempFolder dir;
        const std::string path = dir / "defaults.json";
        writeFile(path, original);
        UserDefaults store(path);
        EXPECT_FALSE(store.number("a"));
        EXPECT_FALSE(store.dictionary("k"));

        // A write with nothing to change leaves the file where it is.
        EXPECT_TRUE(store.remove("a"));
        EXPECT_EQ(readFile(path), original);

        ASSERT_TRUE(store.setNumber("k", 1));
        EXPECT_EQ(json::parse(readFile(path)), (json{{"k", 1}}));
        const auto names = namesIn(dir.path());
        ASSERT_EQ(names.size(), 3u); // store, lock, the file set aside
        EXPECT_EQ(names[0], "defaults.json");
        EXPECT_EQ(names[1].rfind("defaults.json.corrupt-", 0), 0u) << names[1];
        EXPECT_EQ(readFile(dir / names[1]), original);
    }
}

TEST(UserDefaults, SecondDamagedFileGetsItsOwnName) {
    TempFolder dir;
    const std::string path = dir / "defaults.json";
    UserDefaults store(path);
    writeFile(path, "first");
    ASSERT_TRUE(store.setNumber("k", 1));
    writeFile(path, "second");
    ASSERT_TRUE(store.setNumber("k", 2));
    std::vector<std::string> kept;
    for (const auto& name : namesIn(dir.path()))
        if (name.rfind("defaults.json.corrupt-", 0) == 0) kept.push_back(readFile(dir / name));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(store.number("k"), 2.0);
}

TEST(UserDefaults, StoreThatCannotBeReadIsNeverWritten) {
    TempFolder dir;
    // A folder where the file should be, and a file where a folder should be.
    std::filesystem::create_directories(dir / "defaults.json");
    writeFile(dir / "file", "x");
    for (const std::string& path : {dir / "defaults.json", dir / "file/defaults.json"}) {
        SCOPED_TRACE(path);
        UserDefaults store(path);
        EXPECT_FALSE(store.setNumber("k", 1));
        EXPECT_FALSE(store.number("k"));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "defaults.json"));
    EXPECT_EQ(readFile(dir / "file"), "x");
    UserDefaults nowhere("");
    EXPECT_FALSE(nowhere.setNumber("k", 1));
    EXPECT_FALSE(nowhere.number("k"));
}

// Writers that contend for the lock all the time: some writes wait for it longer than the
// caller's short wait and go through the worker, and every one still lands.
TEST(UserDefaults, FourProcessesWritingAtOnceKeepEveryKey) {
    TempFolder dir;
    const std::string path = dir / "defaults.json";
    constexpr int kWrites = 200;
    const std::string count = std::to_string(kWrites);
    const std::string prefixes[] = {"a.", "b.", "c.", "d."};
    std::vector<pid_t> pids;
    for (const std::string& prefix : prefixes) {
        const char* argv[] = {DEFAULTS_WRITER, path.c_str(), prefix.c_str(), count.c_str(),
                              nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, DEFAULTS_WRITER, nullptr, nullptr, const_cast<char**>(argv),
                                environ),
                  0);
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const json stored = json::parse(readFile(path));
    EXPECT_EQ(stored.size(), std::size(prefixes) * kWrites);
    for (const std::string& prefix : prefixes)
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(stored.value(prefix + std::to_string(i), -1), i) << prefix << i;
    // No temporary file left behind.
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"defaults.json", "defaults.json.lock"}));
}

} // namespace
} // namespace zk::support
