// The Qtractor rig on a third-party plug-in first: qtractor, whose only CLAP folder holds
// zam-plugins' ZamComp, scans it, inserts it on a new audio track and shows its panel. Where
// qtractor put the panel's window, the screen now shows something else than before (qtractor's
// own surfaces), in the many colours of a drawn panel.
#include "QtractorRig.h"
#include "ZamPlugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace zk::clap::test {
namespace {

// How many colours `r` holds in `shot`, and how many of its pixels differ from `before`.
std::pair<size_t, size_t> colours(const ScreenShot& shot, const ScreenShot& before,
                                  const ScreenRect& r) {
    std::set<uint32_t> seen;
    size_t changed = 0;
    for (int y = std::max(r.y, 0); y < r.y + r.height && y < shot.height; ++y)
        for (int x = std::max(r.x, 0); x < r.x + r.width && x < shot.width; ++x) {
            seen.insert(shot.at(x, y));
            changed += shot.at(x, y) != before.at(x, y);
        }
    return {seen.size(), changed};
}

TEST(Qtractor, InsertsAPluginFromItsClapFolderAndShowsThePanel) {
    const std::string zamComp = std::string(kZamFolder) + "/ZamComp.clap";
    ASSERT_TRUE(std::filesystem::exists(zamComp)) << "scripts/deps.sh installs zam-plugins";
    zk::test::TempFolder folder;
    std::filesystem::create_symlink(zamComp, folder / "ZamComp.clap");

    QtractorRig rig(folder.path());
    // The pictures a person may want to see, kept where ZK_CLAP_TEST_SHOTS says.
    auto keep = [&](const std::string& name) {
        std::error_code ec;
        if (const char* dir = std::getenv("ZK_CLAP_TEST_SHOTS"))
            std::filesystem::copy_file(rig.file(name + ".png"),
                                       std::string(dir) + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing, ec);
    };
    ASSERT_TRUE(rig.ready()) << rig.error() << "\n" << rig.output();
    const ScreenShot before = rig.screenshot("qtractor");
    const ScreenRect panel = rig.insertPlugin("ZamComp");
    if (!rig.ready()) keep("failure");
    ASSERT_GT(panel.width, 0) << rig.error() << "\n" << rig.output();
    const ScreenShot shot = rig.screenshot("zamcomp-in-qtractor");
    ASSERT_GT(shot.width, 0) << "no screenshot (imagemagick installed?)";
    keep("zamcomp-in-qtractor");

    ASSERT_EQ(shot.width, before.width);
    const auto [count, changed] = colours(shot, before, panel);
    const size_t area = static_cast<size_t>(panel.width) * panel.height;
    EXPECT_GT(changed, area * 9 / 10) << "the panel's place looks as it did before the insertion "
                                         "(set ZK_CLAP_TEST_SHOTS=DIR to keep the pictures)";
    EXPECT_GT(count, 64u) << "the panel's place holds too few colours to be a drawn panel";
    EXPECT_GE(panel.width, 400);
    EXPECT_GE(panel.height, 80);
}

} // namespace
} // namespace zk::clap::test
