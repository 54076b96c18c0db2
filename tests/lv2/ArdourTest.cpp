// Ardour, headless: a Lua script builds a session with a stereo track, the plug-in inserted
// with its knobs set, and a test file on the track; Ardour's export tool renders the session.
// The export lines up with the input (Ardour compensates the latency the plug-in reports) and
// matches the render command's output of the same file and knobs.
#include "HostRig.h"
#include "Ports.h"

#include <gtest/gtest.h>

namespace zk::lv2::test {
namespace {

TEST(Ardour, ExportOfATrackThroughThePlugInMatchesTheRenderCommand) {
    const std::string lua = requireProgram("ardour7-lua", "ardour");
    const std::string exporter = requireProgram("ardour7-export", "ardour");
    ASSERT_FALSE(lua.empty() || exporter.empty());
    HostRig rig;
    constexpr int kRate = 48000, kFrames = 2 * kRate;
    const Knobs knobs{4, 3, 3, 4};
    ASSERT_TRUE(writeWav(rig.file("in.wav"), musicLike(2, kFrames, kRate), kRate));

    const std::string session = rig.file("tolva");
    const Result built = run({lua, ZK_ARDOUR_SCRIPT, session, "tolva", rig.file("in.wav"),
                              std::to_string(kFrames), kStereoUri, "4", "3", "3", "4"},
                             rig.env(), rig.dir(), 120);
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    ASSERT_NE(built.out.find("session ready"), std::string::npos) << built.out << built.err;
    const Result exported = run({exporter, "-b", "float", "-o", rig.file("ardour.wav"), session,
                                 "tolva"},
                                rig.env(), rig.dir(), 120);
    ASSERT_EQ(exported.exitCode, 0) << exported.out << exported.err;
    ASSERT_TRUE(renderWithTool(rig.file("in.wav"), rig.file("tool.wav"), knobs, rig.dir(),
                               nullptr));

    const Planar host = readWav(rig.file("ardour.wav"));
    const Planar tool = readWav(rig.file("tool.wav"));
    ASSERT_EQ(host.size(), 2u);
    ASSERT_EQ(host[0].size(), tool[0].size());
    EXPECT_EQ(bestLag(host, tool, 300), 0);
    // Ardour runs the plug-in on silence before the export starts, and the engine's hiss and
    // hum layer (its noise generators are never re-seeded) carries on from there, so that layer
    // sits at another point of its sequence than in a fresh render: about -86 dB here. Given
    // the same leading silence, the render command matches Ardour's export within -130 dB.
    const double db = errorEnergyDb(host, tool);
    EXPECT_LT(db, -80.0);
    RecordProperty("error_energy_db", std::to_string(db));
}

} // namespace
} // namespace zk::lv2::test
