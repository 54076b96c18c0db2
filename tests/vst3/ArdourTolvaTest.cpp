// Our VST3 plug-in in Ardour (Debian's), headless, on the harness proven with zam-plugins
// (ArdourZamTest.cpp): Ardour's scanner takes the bundle; a session with TolvaLite (mono) on a
// mono track and TolvaLite (stereo) on a stereo track, knobs set and TUBE automated, is saved
// and reopened; each track renders in line with its input, active and bypassed (bypassed: the
// input itself); knobs and automation come back as saved, and the automation plays; and each
// render is the LV2 build's render of the same session in the same Ardour, to the bit.
//
// The automation holds one value: Ardour feeds the formats' automation differently (an LV2
// plug-in's cycle is split at the automation's points, each part given the value at its start;
// a VST3 plug-in's cycle is never split and gets one value for the cycle), so a moving
// automation sounds different in the two formats by Ardour's doing. A held value reaches both
// alike.
#include "ArdourRig.h"
#include "AudioTestFiles.h"
#include "Correlation.h"
#include "Lv2Binary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace zk::vst3::test {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = kRate / 2;

// 10·log10(Σ(a−b)² / Σb²); −infinity when equal.
double errorEnergyDb(const std::vector<float>& a, const std::vector<float>& b) {
    double error = 0, energy = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        error += (double{a[i]} - b[i]) * (double{a[i]} - b[i]);
        energy += double{b[i]} * b[i];
    }
    return 10.0 * std::log10(error / energy);
}

std::vector<std::vector<float>> channelsOf(const SessionRun& run) {
    std::vector<std::vector<float>> out;
    for (const std::string& path : run.rendered) {
        const zk::test::Audio a = zk::test::readAudio(path);
        EXPECT_EQ(a.channels.size(), 1u) << path;
        if (a.channels.size() == 1u) out.push_back(a.channels[0]);
    }
    return out;
}

TEST(ArdourVst3, TolvaLiteRendersInLineKeepsItsSettingsAndMatchesTheLv2Build) {
    ArdourRig rig;
    const auto scanStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.install(ZK_VST3_DIR));
    RecordProperty(
        "scan_seconds",
        std::to_string(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - scanStart).count()));
    rig.addLv2(ZK_LV2_DIR);
    const zk::test::Audio mono = zk::test::makeNoise(kRate, 1, kFrames, 0.1f, 5);
    const zk::test::Audio stereo = zk::test::makeNoise(kRate, 2, kFrames, 0.1f, 6);
    ASSERT_TRUE(zk::test::writeAudio(rig.file("mono.wav"), mono));
    ASSERT_TRUE(zk::test::writeAudio(rig.file("stereo.wav"), stereo));
    // Knob values whose normalised forms are exact in a float (Ardour keeps them so), so that
    // both formats see the same plain values.
    const std::vector<std::string> session = {
        "frames=" + std::to_string(kFrames), "mono_wav=" + rig.file("mono.wav"),
        "stereo_wav=" + rig.file("stereo.wav"), "knob=mono:BASS:3", "knob=mono:HIGH:1.5",
        "knob=stereo:SURROUND:2.5", "knob=stereo:BASS:1.5",
        // TUBE held at 6 by automation on the stereo track (its knob stays at 0).
        "auto=stereo:TUBE:0:6", "auto=stereo:TUBE:12000:6"};
    const struct {
        const char* type;
        const char* mono;
        const char* stereo;
    } builds[] = {{"VST3", "TolvaLite (mono)", "TolvaLite (stereo)"},
                  {"LV2", "https://lv2.zelvik.audio/tolvalite/mono",
                   "https://lv2.zelvik.audio/tolvalite/stereo"}};

    int runs = 0;
    double seconds = 0;
    for (const char* track : {"mono", "stereo"}) {
        for (const bool bypass : {false, true}) {
            const std::string what = std::string(track) + (bypass ? ", bypassed" : ", active");
            SCOPED_TRACE(what);
            const zk::test::Audio& in = std::string(track) == "mono" ? mono : stereo;
            std::vector<std::vector<float>> renders[2];
            for (size_t b = 0; b < 2; ++b) {
                std::vector<std::string> args = session;
                args.push_back(std::string("type=") + builds[b].type);
                args.push_back(std::string("mono_plugin=") + builds[b].mono);
                args.push_back(std::string("stereo_plugin=") + builds[b].stereo);
                args.push_back(std::string("render=") + track);
                args.push_back(bypass ? "bypass=1" : "bypass=0");
                const auto t0 = std::chrono::steady_clock::now();
                const SessionRun run = rig.session(
                    std::string(builds[b].type) + "-" + track + (bypass ? "-b" : "-a"), args);
                seconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                runs += run.attempts;
                EXPECT_EQ(lookUp(run.knob, "mono BASS"), "3.0000") << builds[b].type;
                EXPECT_EQ(lookUp(run.knob, "mono HIGH"), "1.5000") << builds[b].type;
                EXPECT_EQ(lookUp(run.knob, "stereo SURROUND"), "2.5000") << builds[b].type;
                EXPECT_EQ(lookUp(run.knob, "stereo BASS"), "1.5000") << builds[b].type;
                ASSERT_EQ(run.savedAutomation.count("stereo TUBE"), 1u) << run.result.out;
                EXPECT_EQ(lookUp(run.automation, "stereo TUBE"),
                          lookUp(run.savedAutomation, "stereo TUBE"))
                    << builds[b].type;
                if (!bypass) {
                    EXPECT_EQ(run.latency, 252) << builds[b].type;
                }
                renders[b] = channelsOf(run);
                ASSERT_EQ(renders[b].size(), in.channels.size()) << run.result.out;
            }
            for (size_t c = 0; c < in.channels.size(); ++c) {
                const std::vector<float>& o = renders[0][c];
                ASSERT_EQ(o.size(), in.channels[c].size());
                EXPECT_EQ(zk::test::correlationPeakLag(in.channels[c], o, 1000), 0)
                    << "channel " << c;
                if (bypass) {
                    EXPECT_LT(errorEnergyDb(o, in.channels[c]), -100.0) << "channel " << c;
                }
                // Ardour runs both formats in the same blocks with the same values: the same
                // bits.
                EXPECT_EQ(o, renders[1][c])
                    << "channel " << c << ", " << errorEnergyDb(o, renders[1][c]) << " dB apart";
            }
            if (std::string(track) == "stereo" && !bypass) {
                // The automation plays: the render is the plug-in's with TUBE at 6 (in other
                // blocks than Ardour's, so within the core's tolerance), not at the knob's 0.
                const auto apart = [&](float tube) {
                    const Planar ref =
                        renderLv2Binary(in.channels, kRate, {1.5, 0, 2.5, tube}, 1024);
                    const std::vector<float> ardour(renders[0][0].begin(),
                                                    renders[0][0].end() - 252),
                        ours(ref.at(0).begin() + 252, ref.at(0).end());
                    return errorEnergyDb(ardour, ours);
                };
                EXPECT_LT(apart(6), -100.0);
                EXPECT_GT(apart(0), -40.0);
                RecordProperty("stereo_against_the_plugin_in_other_blocks_db",
                               std::to_string(apart(6)));
            }
        }
    }
    RecordProperty("ardour_runs", std::to_string(runs)); // 8 unless one crashed and was rerun
    RecordProperty("ardour_seconds", std::to_string(seconds));
}

} // namespace
} // namespace zk::vst3::test
