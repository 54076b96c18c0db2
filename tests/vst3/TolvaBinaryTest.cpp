// The shipped module as a packager and a host's loader see it: it names only the C library and
// libm, binds every symbol when it loads, and shows hosts its three entry points and nothing
// else; loaded, used and unloaded ten times over (and its editor opened each time) under
// valgrind, it loses no memory.
#include "Process.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace zk::vst3::test {
namespace {

using zk::lv2::test::findProgram;
using zk::lv2::test::Result;
using zk::lv2::test::run;
using zk::lv2::test::TempDir;

const std::string kModule = std::string(ZK_VST3_DIR) + "/Contents/x86_64-linux/TolvaLite.so";

std::string tool(const std::string& name) {
    const std::string path = findProgram(name);
    if (path.empty()) ADD_FAILURE() << name << " is missing (scripts/deps.sh test installs it)";
    return path;
}

TEST(TolvaVst3Binary, NamesOnlyLibcAndLibmBindsAtLoadAndShowsThreeSymbols) {
    TempDir dir;
    const std::string readelf = tool("readelf"), nm = tool("nm");
    ASSERT_FALSE(readelf.empty() || nm.empty());
    const Result dynamic = run({readelf, "-d", kModule}, {}, dir.path());
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.err;
    std::set<std::string> needed;
    const std::regex lib(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    for (auto it = std::sregex_iterator(dynamic.out.begin(), dynamic.out.end(), lib);
         it != std::sregex_iterator(); ++it)
        needed.insert((*it)[1]);
    EXPECT_EQ(needed, (std::set<std::string>{"libc.so.6", "libm.so.6"})) << dynamic.out;
    EXPECT_NE(dynamic.out.find("BIND_NOW"), std::string::npos) << dynamic.out;
    EXPECT_EQ(dynamic.out.find("RPATH"), std::string::npos) << dynamic.out;
    EXPECT_EQ(dynamic.out.find("RUNPATH"), std::string::npos) << dynamic.out;

    const Result symbols = run({nm, "-D", "--defined-only", kModule}, {}, dir.path());
    ASSERT_EQ(symbols.exitCode, 0) << symbols.err;
    std::set<std::string> defined;
    std::istringstream lines(symbols.out);
    for (std::string address, kind, name; lines >> address >> kind >> name;)
        defined.insert(name);
    EXPECT_EQ(defined, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}))
        << symbols.out;
}

TEST(TolvaVst3Binary, LoadingAndUnloadingTenTimesLosesNoMemory) {
    const std::string valgrind = tool("valgrind");
    ASSERT_FALSE(valgrind.empty());
    zk::test::XServer x;
    ASSERT_TRUE(x.running()) << x.error();
    TempDir dir;
    for (const char* mode : {"plugin", "view"}) {
        const Result r =
            run({valgrind, "--leak-check=full", "--num-callers=40",
                 "--errors-for-leak-kinds=definite", "--error-exitcode=99",
                 "--suppressions=" + std::string(ZK_TESTS_DIR) + "/lv2/fontconfig.supp",
                 ZK_VST3_LOAD_CYCLES, mode, ZK_VST3_DIR, "10"},
                {"DISPLAY=" + x.display(), "HOME=" + dir.path(),
                 "XDG_CONFIG_HOME=" + dir.file("config"), "ZK_BACKING_SCALE=1",
                 "ZK_UPDATE_URL=http://127.0.0.1:9/releases.json"},
                dir.path(), 900);
        EXPECT_EQ(r.exitCode, 0) << mode << "\n" << r.err;
        EXPECT_TRUE(r.err.find("definitely lost: 0 bytes") != std::string::npos ||
                    r.err.find("no leaks are possible") != std::string::npos)
            << mode << "\n"
            << r.err;
        std::smatch m;
        if (std::regex_search(r.err, m, std::regex(R"(definitely lost: ([0-9,]+) bytes)")))
            RecordProperty(std::string(mode) + "_definitely_lost", m[1]);
    }
}

} // namespace
} // namespace zk::vst3::test
