// The Ardour harness proven on third-party VST3 plug-ins before it is trusted with ours: a
// session with zam-plugins' compressor on a mono track and their maximiser (10 ms of
// look-ahead, reported as latency) on a stereo track, knobs set and the maximiser's threshold
// automated, saved and reopened. Each track renders in line with its input (Ardour compensates
// the latency), active and bypassed; knobs and automation come back as saved; the automation
// plays in the render.
#include "ArdourRig.h"
#include "AudioTestFiles.h"
#include "Correlation.h"
#include "ZamRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zk::vst3::test {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = kRate / 2;

double rms(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double{x[i]} * x[i];
    return std::sqrt(sum / double(to - from));
}

TEST(ArdourVst3, ZamPlugInsRenderInLineActiveAndBypassedAndKeepTheirSettings) {
    ArdourRig rig;
    ASSERT_TRUE(rig.install(kZamFolder + "/ZamComp.vst3"));
    ASSERT_TRUE(rig.install(kZamFolder + "/ZaMaximX2.vst3"));
    const zk::test::Audio mono = zk::test::makeNoise(kRate, 1, kFrames, 0.1f, 3);
    const zk::test::Audio stereo = zk::test::makeNoise(kRate, 2, kFrames, 0.1f, 4);
    ASSERT_TRUE(zk::test::writeAudio(rig.file("mono.wav"), mono));
    ASSERT_TRUE(zk::test::writeAudio(rig.file("stereo.wav"), stereo));
    const std::vector<std::string> session = {
        "frames=" + std::to_string(kFrames), "mono_wav=" + rig.file("mono.wav"),
        "stereo_wav=" + rig.file("stereo.wav"), "mono_plugin=ZamComp", "stereo_plugin=ZaMaximX2",
        "knob=mono:Ratio:2", "knob=stereo:Release:50",
        // The threshold from 0 to -6 dB over the first quarter second: +6 dB from then on.
        "auto=stereo:Threshold:0:0", "auto=stereo:Threshold:12000:-6"};

    int runs = 0;
    for (const char* track : {"mono", "stereo"}) {
        for (const bool bypass : {false, true}) {
            const std::string what = std::string(track) + (bypass ? ", bypassed" : ", active");
            SCOPED_TRACE(what);
            std::vector<std::string> args = session;
            args.push_back(std::string("render=") + track);
            args.push_back(bypass ? "bypass=1" : "bypass=0");
            const SessionRun run = rig.session(track + std::string(bypass ? "-b" : "-a"), args);
            runs += run.attempts;
            EXPECT_EQ(lookUp(run.knob, "mono Ratio"), "2.0000");
            EXPECT_EQ(lookUp(run.knob, "stereo Release"), "50.0000");
            ASSERT_EQ(run.savedAutomation.count("stereo Threshold"), 1u) << run.result.out;
            EXPECT_EQ(lookUp(run.automation, "stereo Threshold"),
                      lookUp(run.savedAutomation, "stereo Threshold"));
            const zk::test::Audio& in = std::string(track) == "mono" ? mono : stereo;
            ASSERT_EQ(run.rendered.size(), in.channels.size()) << run.result.out;
            if (std::string(track) == "stereo" && !bypass) {
                EXPECT_EQ(run.latency, 480);
            }
            for (size_t c = 0; c < in.channels.size(); ++c) {
                const zk::test::Audio out = zk::test::readAudio(run.rendered[c]);
                ASSERT_EQ(out.channels.size(), 1u) << run.rendered[c];
                const std::vector<float>& o = out.channels[0];
                ASSERT_EQ(o.size(), in.channels[c].size());
                EXPECT_EQ(zk::test::correlationPeakLag(in.channels[c], o, 1000), 0)
                    << "channel " << c;
                // The maximiser, active, plays its automation: +6 dB once the threshold is down.
                const double gain = rms(o, 13000, kFrames) / rms(in.channels[c], 13000, kFrames);
                const bool automated = std::string(track) == "stereo" && !bypass;
                EXPECT_NEAR(gain, automated ? 2.0 : 1.0, 0.05) << "channel " << c;
            }
        }
    }
    RecordProperty("ardour_runs", std::to_string(runs)); // 4 unless one crashed and was rerun
}

} // namespace
} // namespace zk::vst3::test
