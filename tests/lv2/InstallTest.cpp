// cmake --install puts the bundle where LV2 hosts look: ~/.lv2 for a prefix inside the user's
// home folder, PREFIX/lib/lv2 for any other prefix. The panel's UI, its fonts and their licences
// go with it.
#include "Process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zk::lv2::test {
namespace {

namespace fs = std::filesystem;

TEST(Install, UserPrefixesGoToHomeLv2AndOthersToPrefixLibLv2) {
    TempDir dir;
    const std::string home = dir.file("home");
    fs::create_directories(home);
    struct Case {
        const char* name;
        std::string prefix, bundle;
    };
    const Case cases[] = {
        {"a prefix inside HOME", home + "/.local", home + "/.lv2/tolvalite.lv2"},
        {"HOME itself", home, home + "/.lv2/tolvalite.lv2"},
        {"a prefix elsewhere", dir.file("usr"), dir.file("usr") + "/lib/lv2/tolvalite.lv2"},
    };
    for (const Case& c : cases) {
        fs::remove_all(home + "/.lv2");
        const Result r = run({ZK_CMAKE_COMMAND, "--install", ZK_BUILD_DIR, "--component", "lv2",
                              "--prefix", c.prefix},
                             {"HOME=" + home, "DESTDIR="}, dir.path());
        ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.out << r.err;
        for (const char* file :
             {"manifest.ttl", "tolvalite.ttl", "tolvalite.so", "tolvalite_ui.ttl",
              "ui/tolvalite_ui.so", "Resources/LeagueSpartan-Bold.otf",
              "Resources/LeagueSpartan-LICENSE.txt", "Resources/Lato-Medium.ttf",
              "Resources/Lato-LICENSE.txt"}) {
            const fs::path installed = fs::path(c.bundle) / file;
            ASSERT_TRUE(fs::exists(installed)) << c.name << ": " << installed;
            EXPECT_EQ(fs::file_size(installed), fs::file_size(fs::path(ZK_LV2_DIR) / file))
                << c.name << ": " << file;
        }
        EXPECT_EQ(fs::exists(home + "/.lv2"), c.bundle.rfind(home, 0) == 0) << c.name;
    }
}

} // namespace
} // namespace zk::lv2::test
