// The built TolvaLite.clap as a packager and a host's loader see it: it names only the C library
// and libm, binds every symbol at load and exports clap_entry alone; `cmake --install` puts it
// with its panel folder in ~/.clap for a prefix in $HOME, else in PREFIX/lib/clap; and valgrind
// finds nothing lost after ten load, use and unload cycles, the panel's included.
#include "TempFolder.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

namespace zk::clap::test {
namespace {

namespace fs = std::filesystem;

struct Output {
    int code = -1;
    std::string out, err;
};

Output run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
           double seconds = 120) {
    zk::test::TempFolder dir;
    zk::test::Child child(args, env, dir / "out", dir / "err");
    Output o;
    o.code = child.wait(seconds);
    o.out = zk::test::readFile(dir / "out");
    o.err = zk::test::readFile(dir / "err");
    return o;
}

std::set<std::string> matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        found.insert((*it)[1]);
    return found;
}

TEST(ClapBinary, NamesOnlyLibcAndLibmBindsAtLoadAndExportsOnlyTheEntry) {
    const Output dynamic = run({"readelf", "-d", ZK_CLAP_FILE});
    ASSERT_EQ(dynamic.code, 0) << dynamic.err;
    EXPECT_EQ(matches(dynamic.out, R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"),
              (std::set<std::string>{"libc.so.6", "libm.so.6"}));
    EXPECT_NE(dynamic.out.find("BIND_NOW"), std::string::npos) << dynamic.out;
    EXPECT_EQ(dynamic.out.find("RUNPATH"), std::string::npos) << dynamic.out;
    const Output symbols = run({"nm", "-D", "--defined-only", ZK_CLAP_FILE});
    ASSERT_EQ(symbols.code, 0) << symbols.err;
    EXPECT_EQ(matches(symbols.out, R"(\s[A-Za-z]\s(\S+)\n)"), std::set<std::string>{"clap_entry"});
}

TEST(ClapInstall, UserPrefixesGoToHomeClapAndOthersToPrefixLibClap) {
    zk::test::TempFolder dir;
    const std::string home = dir / "home";
    fs::create_directories(home);
    const struct {
        const char* name;
        std::string prefix, folder;
    } cases[] = {
        {"a prefix inside HOME", home + "/.local", home + "/.clap"},
        {"HOME itself", home, home + "/.clap"},
        {"a prefix elsewhere", dir / "usr", dir / "usr/lib/clap"},
    };
    for (const auto& c : cases) {
        fs::remove_all(home + "/.clap");
        const Output r = run({ZK_CMAKE_COMMAND, "--install", ZK_BUILD_DIR, "--component", "clap",
                              "--prefix", c.prefix},
                             {"HOME=" + home, "DESTDIR="});
        ASSERT_EQ(r.code, 0) << c.name << "\n" << r.out << r.err;
        for (const char* file :
             {"TolvaLite.clap", "TolvaLite/tolvalite_panel.so",
              "TolvaLite/Resources/Lato-Medium.ttf", "TolvaLite/Resources/Lato-LICENSE.txt",
              "TolvaLite/Resources/LeagueSpartan-Bold.otf",
              "TolvaLite/Resources/LeagueSpartan-LICENSE.txt"}) {
            const fs::path installed = fs::path(c.folder) / file;
            ASSERT_TRUE(fs::exists(installed)) << c.name << ": " << installed;
            EXPECT_EQ(fs::file_size(installed), fs::file_size(fs::path(ZK_CLAP_DIR) / file))
                << c.name << ": " << file;
        }
        // One .clap in the folder and none below it: scans of either kind find one file.
        size_t claps = 0;
        for (const auto& e : fs::recursive_directory_iterator(c.folder))
            claps += e.path().extension() == ".clap";
        EXPECT_EQ(claps, 1u) << c.name;
        EXPECT_EQ(fs::exists(home + "/.clap"), c.folder.rfind(home, 0) == 0) << c.name;
    }
}

TEST(ClapCheckers, LoadingAndUnloadingTenTimesLosesNoMemory) {
    zk::test::XServer x;
    ASSERT_TRUE(x.running()) << x.error();
    zk::test::TempFolder config;
    for (const char* mode : {"plugin", "gui"}) {
        const Output r = run({"valgrind", "--leak-check=full", "--num-callers=40",
                              "--errors-for-leak-kinds=definite", "--error-exitcode=99",
                              "--suppressions=" + std::string(ZK_LV2_TEST_DIR) + "/fontconfig.supp",
                              ZK_CLAP_LOAD_CYCLES, mode, ZK_CLAP_FILE, "10"},
                             {"DISPLAY=" + x.display(), "XDG_CONFIG_HOME=" + config.path(),
                              "ZK_UPDATE_URL=http://127.0.0.1:9/releases.json"},
                             900);
        EXPECT_EQ(r.code, 0) << mode << "\n" << r.err;
        EXPECT_TRUE(r.err.find("definitely lost: 0 bytes") != std::string::npos ||
                    r.err.find("no leaks are possible") != std::string::npos)
            << mode << "\n"
            << r.err;
        const auto summary = r.err.find("LEAK SUMMARY");
        RecordProperty(std::string(mode) + "_leak_summary",
                       summary == std::string::npos ? "none" : r.err.substr(summary, 400));
    }
}

} // namespace
} // namespace zk::clap::test
