// The effect's audio hooks over the Lite wrapper: latency, meter parameter, reset, and an
// impulse through the effect's own process.
#if defined(ZK_HAVE_EFFECT)

#include "TolvaLite.h"

#include "tests/dsp/TolvaLiteTestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The static variable only lends its address as a non-null instance handle that stays valid for
// the whole run. Every effect made here shares it.
std::unique_ptr<TolvaLite> makeEffect() {
    static int handleTag = 0;
    const AudioComponentDescription desc{kAudioUnitType_Effect, 0x546c4c74u, 0x5a6c766bu, 0, 0};
    return std::make_unique<TolvaLite>(reinterpret_cast<AudioComponentInstance>(&handleTag), desc);
}

// Parameter ids 0 to 3 follow the argument order. A failed ASSERT leaves only this helper, so the
// calling test goes on after it.
void setKnobs(TolvaLite& fx, float bass, float high, float surround, float tube) {
    const float v[4] = {bass, high, surround, tube};
    for (UInt32 id = 0; id < 4; ++id)
        ASSERT_EQ(fx.setParameter(id, kAudioUnitScope_Global, 0, v[id], 0), 0);
}

TEST(TolvaLiteHooks, LatencyBeforeAndAfterPrepare) {
    auto fx = makeEffect();
    EXPECT_DOUBLE_EQ(fx->latencySeconds(), 247.0 / 48000.0);
    struct Case {
        double rate;
        int samples;
    };
    for (const Case& k : {Case{48000, 247}, Case{44100, 228}, Case{96000, 487}}) {
        fx->prepare(k.rate, 4096, 2);
        EXPECT_DOUBLE_EQ(fx->latencySeconds(), k.samples / k.rate) << k.rate;
    }
}

TEST(TolvaLiteHooks, MeterParameterFollowsTheOutputAndResetsToMinus20) {
    auto fx = makeEffect();
    fx->prepare(48000, 4096, 2);
    fx->reset();
    EXPECT_EQ(fx->parameterValue(TolvaLite::kTubeMeter), -20.0f);

    setKnobs(*fx, 6, 0, 0, 8);
    const auto sig = zk::test::musicLike(48000, 48000, 0.7f);
    std::vector<float> l(512), r(512);
    float* out[2] = {l.data(), r.data()};
    float reading = -20.0f;
    // Only whole blocks are run: 93 of them, 47616 frames, leaving the last 384 unused.
    for (int pos = 0; pos + 512 <= 48000; pos += 512) {
        const float* in[2] = {sig.left.data() + pos, sig.right.data() + pos};
        fx->process(in, out, 2, 512);
        reading = fx->parameterValue(TolvaLite::kTubeMeter);
        ASSERT_GE(reading, -20.0f);
        ASSERT_LE(reading, -0.5f);
    }
    // The parameter must match the wrapper's reading exactly after each process call. The check
    // that follows shows that the needle moved, as two resting meters would be equal too.
    EXPECT_EQ(reading, fx->dsp.meterDb());
    EXPECT_GT(reading, -20.0f);

    // reset: -20 at once, and it stays there on silence once the needle has fallen.
    fx->reset();
    EXPECT_EQ(fx->parameterValue(TolvaLite::kTubeMeter), -20.0f);
    std::vector<float> zero(512, 0.0f);
    const float* silent[2] = {zero.data(), zero.data()};
    // Samples left in the 247-frame delay line would come out within the first of these blocks, so
    // this also shows that reset reaches the audio state and not just the displayed value.
    for (int n = 0; n < 20; ++n) {
        fx->process(silent, out, 2, 512);
        EXPECT_EQ(fx->parameterValue(TolvaLite::kTubeMeter), -20.0f) << n;
    }
}

TEST(TolvaLiteHooks, ImpulseThroughTheEffectLeavesAtTheReportedLatencyPlusTheResampler) {
    // Knobs at 0: the output is the engine's response times 1.122, delayed by exactly the
    // reported latency. The engine's own delay (a few samples of the resampler) is not reported.
    auto fx = makeEffect();
    // No knob is set here, so the test relies on the effect starting with all four at 0. The whole
    // signal then goes through in one call of 4096 frames, the maximum given to prepare.
    fx->prepare(44100, 4096, 1);
    const int frames = 4096, at = 100;
    std::vector<float> imp(frames, 0.0f), out(frames, 0.0f), ref(frames, 0.0f);
    imp[at] = 0.25f;
    const float* in[1] = {imp.data()};
    float* o[1] = {out.data()};
    fx->process(in, o, 1, frames);

    zk::TolvaDSP engine;
    engine.prepare(44100);
    const zk::TolvaParams p = zk::TolvaLiteDSP::paramsFor(0, 0, 0, 0);
    for (int f0 = 0; f0 < frames; f0 += 256) {
        const float* ein[1] = {imp.data() + f0};
        float* eout[1] = {ref.data() + f0};
        engine.process(ein, eout, 1, 256, p);
    }
    // Seconds times rate may miss the whole number by a rounding error, so the product is rounded,
    // not truncated.
    const int latency = static_cast<int>(std::lround(fx->latencySeconds() * 44100.0));
    EXPECT_EQ(latency, 228);
    for (int n = 0; n < frames; ++n)
        ASSERT_EQ(out[n], n >= latency ? ref[n - latency] * 1.122f : 0.0f) << n;
    // The strict comparison keeps the earliest of equal peaks. Subtracting the impulse position
    // and the latency leaves just the engine's delay.
    int peak = 0;
    for (int n = 0; n < frames; ++n)
        if (std::fabs(out[n]) > std::fabs(out[peak])) peak = n;
    EXPECT_GE(peak - at - latency, 0);
    EXPECT_LE(peak - at - latency, 6);
}

} // namespace

#endif
