// The Qtractor rig on a third-party plug-in first: qtractor, whose only CLAP folder holds
// zam-plugins' ZamComp, scans it, inserts it on a new audio track and shows its panel. Where
// qtractor put the panel's window, the screen now shows something else than before (qtractor's
// own surfaces), in the many colours of a drawn panel.
#include "QtractorRig.h"
#include "TempFolder.h"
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

// Ours, installed as a user installs it into a CLAP folder of its own (cmake --install with a
// prefix outside HOME: PREFIX/lib/clap): qtractor finds it, inserts it and embeds its panel,
// whose brushed champagne plate then fills most of the panel's place on the screen.
TEST(Qtractor, FindsTolvaLiteInstalledAndEmbedsItsPanel) {
    zk::test::TempFolder prefix;
    ASSERT_EQ(zk::test::runQuiet({ZK_CMAKE_COMMAND, "--install", ZK_BUILD_DIR, "--component",
                                  "clap", "--prefix", prefix.path()},
                                 {"HOME=" + prefix / "home", "DESTDIR="}),
              0);
    QtractorRig rig(prefix / "lib/clap");
    ASSERT_TRUE(rig.ready()) << rig.error() << "\n" << rig.output();
    const ScreenRect panel = rig.insertPlugin("TolvaLite (stereo)");
    ASSERT_GT(panel.width, 0) << rig.error() << "\n" << rig.output();
    const ScreenShot shot = rig.screenshot("tolvalite-in-qtractor");
    ASSERT_GT(shot.width, 0) << "no screenshot (imagemagick installed?)";
    if (const char* dir = std::getenv("ZK_CLAP_TEST_SHOTS")) {
        std::error_code ec;
        std::filesystem::copy_file(rig.file("tolvalite-in-qtractor.png"),
                                   std::string(dir) + "/tolvalite-in-qtractor.png",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    size_t plate = 0;
    for (int y = std::max(panel.y, 0); y < panel.y + panel.height && y < shot.height; ++y)
        for (int x = std::max(panel.x, 0); x < panel.x + panel.width && x < shot.width; ++x) {
            const uint32_t c = shot.at(x, y);
            const uint32_t r = c >> 16, g = (c >> 8) & 0xff, b = c & 0xff;
            plate += r >= 0xd9 && r <= 0xe8 && g >= 0xc5 && g <= 0xd8 && b >= 0x9a && b <= 0xb4;
        }
    const size_t area = static_cast<size_t>(panel.width) * panel.height;
    RecordProperty("plate_share_percent", std::to_string(100 * plate / std::max<size_t>(area, 1)));
    EXPECT_GT(plate, area / 4) << "the panel's place shows little of its plate: " << plate << " of "
                               << area
                               << " pixels (set ZK_CLAP_TEST_SHOTS=DIR to keep the picture)";
    EXPECT_GE(panel.width, 190);
    EXPECT_GE(panel.height, 690);
}

} // namespace
} // namespace zk::clap::test
