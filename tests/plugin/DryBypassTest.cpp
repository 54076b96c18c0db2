// The bypass in time with the latency, on its own: bypassed, the delayed input bit for bit;
// switched, an S-shaped equal-gain ramp of the stated length that turns back where it stands.
#include "DryBypass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zk::plugin::test {
namespace {

constexpr double kRate = 1000; // a ramp of 20 frames
constexpr uint32_t kDelay = 5;

struct Ramp {
    DryBypass bypass;
    std::vector<float> dry, wet; // what mix saw of each side, per frame
    uint32_t frame = 0;

    Ramp() { bypass.prepare(1, kDelay, 64, kRate); }
    // One slice: input i + 1 at frame i (so the delayed input is recognisable), processed 100.
    std::vector<float> slice(uint32_t frames) {
        std::vector<float> in(frames), out(frames, 100.0f);
        for (uint32_t i = 0; i < frames; ++i)
            in[i] = float(frame + i + 1);
        const float* ins[1] = {in.data()};
        float* outs[1] = {out.data()};
        bypass.takeInput(ins, frames);
        bypass.mix(outs, frames);
        frame += frames;
        return out;
    }
};

TEST(DryBypass, BypassedTheOutputIsTheInputDelayedBitForBit) {
    Ramp run;
    run.bypass.setEnabled(false); // the first switch after prepare: at once, no ramp
    const std::vector<float> out = run.slice(40);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(out[i], i < kDelay ? 0.0f : float(i - kDelay + 1)) << i;
}

TEST(DryBypass, EnabledTheProcessedSidePassesUntouched) {
    Ramp run;
    run.bypass.setEnabled(true);
    EXPECT_EQ(run.slice(30), std::vector<float>(30, 100.0f));
}

TEST(DryBypass, ASwitchIsAnSShapedRampOfTwentyMilliseconds) {
    Ramp run;
    run.bypass.setEnabled(true);
    run.slice(10);
    run.bypass.setEnabled(false);
    const std::vector<float> out = run.slice(30);
    for (uint32_t i = 0; i < 30; ++i) {
        const float dry = float(10 + i - kDelay + 1);
        float p = std::max(0.0f, 1.0f - float(i + 1) / 20.0f);
        const float g = p * p * (3.0f - 2.0f * p);
        EXPECT_NEAR(out[i], 100.0f * g + dry * (1 - g), 1e-3f) << i;
    }
    EXPECT_EQ(run.bypass.position(), 0.0f);
}

TEST(DryBypass, ARampCutShortTurnsBackFromWhereItStands) {
    Ramp run;
    run.bypass.setEnabled(true);
    run.slice(8);
    run.bypass.setEnabled(false);
    run.slice(5);
    EXPECT_FLOAT_EQ(run.bypass.position(), 0.75f);
    run.bypass.setEnabled(true);
    run.slice(3);
    EXPECT_FLOAT_EQ(run.bypass.position(), 0.9f);
    run.slice(10);
    EXPECT_EQ(run.bypass.position(), 1.0f);
}

TEST(DryBypass, ANullInputIsSilenceAndANullOutputIsSkipped) {
    DryBypass bypass;
    bypass.prepare(2, kDelay, 16, kRate);
    bypass.setEnabled(false);
    std::vector<float> left(16, 7.0f);
    const float* ins[2] = {nullptr, nullptr};
    float* outs[2] = {left.data(), nullptr};
    bypass.takeInput(ins, 16);
    bypass.mix(outs, 16);
    EXPECT_EQ(left, std::vector<float>(16, 0.0f));
}

} // namespace
} // namespace zk::plugin::test
