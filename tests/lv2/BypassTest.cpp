// The plug-in's timing as a host sees it: the latency port gives the whole chain's delay, so an
// impulse comes out exactly that late, processed or bypassed; bypassed, the output is the input
// delayed by that much; the enabled switch crossfades without a step and the effect runs on
// meanwhile. Hosts that send odd values, switch every block or switch while deactivated.
#include "Ports.h"
#include "Renders.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk::lv2::test {
namespace {

TEST(Bypass, AnImpulseComesOutAsLateAsTheLatencyPortSays) {
    for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0})
        for (const int channels : {1, 2})
            for (const float enabled : {1.0f, 0.0f}) {
                const auto frames = static_cast<size_t>(rate / 10);
                Planar in(static_cast<size_t>(channels), std::vector<float>(frames));
                for (auto& ch : in)
                    ch[frames / 4] = 0.5f;
                float latency = -1.0f;
                const Planar out = renderLv2(in, rate, {}, {512, 77}, &latency, {}, {enabled});
                for (const auto& ch : out)
                    EXPECT_EQ(peakFrame(ch), frames / 4 + static_cast<size_t>(latency))
                        << rate << " Hz, " << channels << " channel(s), enabled " << enabled;
            }
}

TEST(Bypass, BypassedOutputIsTheInputDelayedByTheLatencyPort) {
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const int channels : {1, 2}) {
            const Planar in = musicLike(channels, 20000, rate);
            float latency = -1.0f;
            // Blocks above the effect's 4096-frame slices, a frame, odd lengths.
            const Planar out =
                renderLv2(in, rate, {4, 3, 3, 4}, {5000, 1, 333, 64}, &latency, {}, {0.0f});
            ASSERT_GT(latency, 0.0f);
            EXPECT_EQ(out, delayed(in, static_cast<size_t>(latency)))
                << rate << " Hz, " << channels << " channel(s)";
        }
}

// A 220 Hz sine at 0.25 steps by at most 0.0072 from sample to sample at 48 kHz. Switching
// either way every 10 ms (turning back half-way through the 20 ms ramp) or every 50 ms, the
// output steps no further than the signal's own, processed or dry.
TEST(Bypass, SwitchingCrossfadesWithoutAStep) {
    constexpr double kRate = 48000.0;
    const Planar in = sine(2, 48000, kRate, 220.0, 0.25f);
    const float own = largestStep(in, 0);
    for (const Knobs knobs : {Knobs{}, Knobs{4, 3, 3, 4}}) {
        const Planar steady = renderLv2(in, kRate, knobs, {480});
        const float processedOwn = largestStep(steady, 2000);
        for (const std::vector<float>& switching :
             {std::vector<float>{1, 0}, std::vector<float>{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}}) {
            const Planar out = renderLv2(in, kRate, knobs, {480}, nullptr, {}, switching);
            const float step = largestStep(out, 2000);
            EXPECT_LE(step, 1.1f * std::max(own, processedOwn))
                << "tube " << knobs.tube << ", switching every " << switching.size() / 2
                << " block(s); the sine's own step " << own;
            RecordProperty("largest_step_tube_" + std::to_string(int(knobs.tube)) + "_every_" +
                               std::to_string(switching.size() / 2),
                           std::to_string(step));
        }
    }
    RecordProperty("sine_own_step", std::to_string(own));
}

// The effect runs on while bypassed: once the ramp back has ended, the output is what an
// instance never bypassed gives, bit for bit.
TEST(Bypass, ReEnabledOutputIsTheNeverBypassedOutput) {
    constexpr double kRate = 48000.0;
    const Planar in = musicLike(2, 48000, kRate);
    const Planar steady = renderLv2(in, kRate, {4, 3, 3, 4}, {1024});
    // Bypassed over frames 4096..12287, processed again from 12288: the ramp ends 960 later.
    const std::vector<float> switching = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const Planar out = renderLv2(in, kRate, {4, 3, 3, 4}, {1024}, nullptr, {}, switching);
    for (size_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(std::equal(out[c].begin(), out[c].begin() + 4096, steady[c].begin()));
        EXPECT_TRUE(std::equal(out[c].begin() + 12288 + 960, out[c].begin() + 24576,
                               steady[c].begin() + 12288 + 960));
    }
}

TEST(BadInput, EnabledValuesOtherThanZeroAndOneSwitchFromAHalf) {
    const Planar in = musicLike(2, 24000, 48000.0);
    const float odd[] = {NAN, 0.3f, 7.0f, -INFINITY, 0.49f, INFINITY, 0.5f, -3.0f};
    const float meant[] = {1, 0, 1, 1, 0, 1, 1, 0};
    const Planar out = renderLv2(in, 48000.0, {2, 2, 2, 2}, {1500}, nullptr, {},
                                 std::vector<float>(std::begin(odd), std::end(odd)));
    EXPECT_EQ(out, renderLv2(in, 48000.0, {2, 2, 2, 2}, {1500}, nullptr, {},
                             std::vector<float>(std::begin(meant), std::end(meant))));
    for (const auto& ch : out)
        EXPECT_TRUE(std::all_of(ch.begin(), ch.end(), [](float v) { return std::isfinite(v); }));
}

// Switching every block, even one frame long, only moves the ramp back and forth: the output
// stays between the processed and the dry signal.
TEST(BadInput, SwitchingEveryBlockStaysWithinTheRamp) {
    const Planar in = sine(1, 24000, 48000.0, 220.0, 0.25f);
    const Planar out = renderLv2(in, 48000.0, {}, {1, 7, 64}, nullptr, {}, {0, 1, 0.2f, 0.9f});
    EXPECT_LE(largestStep(out, 1000), 1.1f * largestStep(in, 0));
}

// A switch while deactivated takes effect at the next activation, without a ramp: the output
// is then that of an instance that started bypassed (the delayed input), or processed.
TEST(BadInput, SwitchingWhileDeactivatedStartsInThatState) {
    constexpr uint32_t kFrames = 4800;
    const Planar in = musicLike(2, kFrames, 48000.0);
    for (const float after : {0.0f, 1.0f}) {
        TestHost host;
        Instance plugin(1, 48000.0, host.features());
        float controls[kFirstAudioPort] = {3, 3, 3, 3, 0, 0, 1.0f - after};
        Planar out(2, std::vector<float>(kFrames));
        for (uint32_t p = 0; p < kFirstAudioPort; ++p)
            plugin.connect(p, &controls[p]);
        for (uint32_t c = 0; c < 2; ++c) {
            plugin.connect(kLayouts[1].audioIn(c), const_cast<float*>(in[c].data()));
            plugin.connect(kLayouts[1].audioOut(c), out[c].data());
        }
        plugin.activate();
        plugin.run(kFrames);
        plugin.deactivate();
        controls[kPortEnabled] = after;
        plugin.activate();
        plugin.run(kFrames);
        const Planar expected =
            after == 0.0f ? delayed(in, 252) : renderLv2(in, 48000.0, {3, 3, 3, 3}, {kFrames});
        EXPECT_EQ(out, expected) << "enabled " << after;
    }
}

} // namespace
} // namespace zk::lv2::test
