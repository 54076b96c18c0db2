// lilv's lv2apply renders a file through the stereo plug-in, one frame per run. With the
// plug-in's latency taken off the front, its output is the render command's output of the
// same file and knobs through the component bundle.
#include "AudioTestFiles.h"
#include "HostRig.h"
#include "Ports.h"

#include <gtest/gtest.h>

namespace zk::lv2::test {
namespace {

TEST(LV2Apply, StereoPlugInRendersWhatTheComponentRenders) {
    const std::string lv2apply = requireProgram("lv2apply", "lilv-utils");
    ASSERT_FALSE(lv2apply.empty());
    HostRig rig;
    constexpr int kRate = 48000;
    const Knobs knobs{4, 3, 3, 4};
    ASSERT_TRUE(zk::test::writeAudio(rig.file("in.wav"),
                                     {.rate = kRate, .channels = musicLike(2, 2 * kRate, kRate)}));

    const Result r =
        run({lv2apply, "-i", rig.file("in.wav"), "-o", rig.file("lv2.wav"), "-c", "bass", "4", "-c",
             "high", "3", "-c", "surround", "3", "-c", "tube", "4", kStereoUri},
            rig.env(), rig.dir());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
    long latency = -1;
    ASSERT_TRUE(
        renderWithTool(rig.file("in.wav"), rig.file("tool.wav"), knobs, rig.dir(), &latency));
    // The whole chain's delay, which the render compensates and the latency port reports.
    EXPECT_EQ(latency, 252);

    const Planar host = zk::test::readAudio(rig.file("lv2.wav")).channels;
    const Planar tool = zk::test::readAudio(rig.file("tool.wav")).channels;
    ASSERT_EQ(host.size(), 2u);
    ASSERT_EQ(host[0].size(), tool[0].size());
    Planar aligned = host;
    for (auto& ch : aligned)
        ch.erase(ch.begin(), ch.begin() + latency);
    const double db = errorEnergyDb(aligned, tool);
    EXPECT_LT(db, -100.0);
    RecordProperty("error_energy_db", std::to_string(db));
}

} // namespace
} // namespace zk::lv2::test
