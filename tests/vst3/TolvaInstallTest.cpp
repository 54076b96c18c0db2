// cmake --install puts the bundle where VST3 hosts look on Linux: ~/.vst3 for a prefix inside
// the user's home folder, PREFIX/lib/vst3 for any other prefix; the panel module, its fonts and
// their licences and the module description go with it.
#include "Process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zk::vst3::test {
namespace {

namespace fs = std::filesystem;
using zk::lv2::test::Result;
using zk::lv2::test::TempDir;

TEST(TolvaVst3Install, UserPrefixesGoToHomeVst3AndOthersToPrefixLibVst3) {
    TempDir dir;
    const std::string home = dir.file("home");
    fs::create_directories(home);
    const struct {
        const char* name;
        std::string prefix, bundle;
    } cases[] = {
        {"a prefix inside HOME", home + "/.local", home + "/.vst3/TolvaLite.vst3"},
        {"HOME itself", home, home + "/.vst3/TolvaLite.vst3"},
        {"a prefix elsewhere", dir.file("usr"), dir.file("usr") + "/lib/vst3/TolvaLite.vst3"},
    };
    for (const auto& c : cases) {
        fs::remove_all(home + "/.vst3");
        const Result r = zk::lv2::test::run({ZK_CMAKE_COMMAND, "--install", ZK_BUILD_DIR,
                                             "--component", "vst3", "--prefix", c.prefix},
                                            {"HOME=" + home, "DESTDIR="}, dir.path());
        ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.out << r.err;
        for (const char* file :
             {"Contents/x86_64-linux/TolvaLite.so", "Contents/x86_64-linux/tolvalite_panel.so",
              "Contents/Resources/moduleinfo.json", "Contents/Resources/LeagueSpartan-Bold.otf",
              "Contents/Resources/LeagueSpartan-LICENSE.txt", "Contents/Resources/Lato-Medium.ttf",
              "Contents/Resources/Lato-LICENSE.txt"}) {
            const fs::path installed = fs::path(c.bundle) / file;
            ASSERT_TRUE(fs::exists(installed)) << c.name << ": " << installed;
            EXPECT_EQ(fs::file_size(installed), fs::file_size(fs::path(ZK_VST3_DIR) / file))
                << c.name << ": " << file;
        }
        EXPECT_EQ(fs::exists(home + "/.vst3"), c.bundle.rfind(home, 0) == 0) << c.name;
    }
}

} // namespace
} // namespace zk::vst3::test
