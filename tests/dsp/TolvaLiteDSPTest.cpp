#include "dsp/TolvaLiteDSP.h"

#include "dsp/TestSeams.h"

#include "AllocationTrap.h"
#include "tests/dsp/TolvaLiteTestSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using zk::TolvaLiteDSP;
using zk::test::musicLike;
using zk::test::preparedLite;

// The member order matters: tests fill this by position, and render passes the fields to process
// in the same order.
struct Knobs {
    float bass = 0, high = 0, surround = 0, tube = 0;
};

// Runs a stereo signal through in the given host block sizes (cycled), returns both channels.
std::vector<std::vector<float>> render(TolvaLiteDSP& dsp, const zk::test::StereoSignal& sig,
                                       const std::vector<int>& blocks, Knobs k, int channels = 2) {
    // The block list needs at least one positive size, or the index divides by zero or the loop
    // never ends. Sizes repeat until the signal is used up, and the last one is cut to fit: {1,
    // 255, 300, 17, 1000, 427} over 3000 frames uses 2000 in the first round, then 1, 255, 300, 17
    // and only 427 of the next 1000.
    const int total = static_cast<int>(sig.left.size());
    // Both channels start as zeros, so with channels = 1 the second one shows whether process
    // wrote to it.
    std::vector<std::vector<float>> out(2, std::vector<float>(sig.left.size(), 0.0f));
    int pos = 0;
    for (size_t b = 0; pos < total; ++b) {
        const int n = std::min(blocks[b % blocks.size()], total - pos);
        const float* in[2] = {sig.left.data() + pos, sig.right.data() + pos};
        float* o[2] = {out[0].data() + pos, out[1].data() + pos};
        dsp.process(in, o, channels, n, k.bass, k.high, k.surround, k.tube);
        pos += n;
    }
    return out;
}

// A latency is reported even before prepare, equal to the one at 48 kHz. The cases prepare the
// same object again and again, so a length left over from the previous rate would show up.
TEST(TolvaLiteDSP, LatencyIsTheLimiterLookAhead) {
    TolvaLiteDSP dsp;
    EXPECT_DOUBLE_EQ(dsp.latencySeconds(), 247.0 / 48000.0);
    struct Case {
        double rate;
        int samples;
    };
    for (const Case& k : {Case{48000, 247}, Case{44100, 228}, Case{96000, 487}, Case{8000, 47}}) {
        dsp.prepare(k.rate);
        EXPECT_DOUBLE_EQ(dsp.latencySeconds(), k.samples / k.rate) << k.rate;
    }
}

TEST(TolvaLiteDSP, PrepareAtTheSameRateOnlyDefersAClear) {
    auto dsp = preparedLite(48000);
    EXPECT_EQ(dsp->preparedRate, 48000.0f);
    EXPECT_EQ(dsp->ceiling, TolvaLiteDSP::kCeiling);
    EXPECT_FLOAT_EQ(dsp->meterDt, 1.0f / 48000.0f);
    const auto sig = musicLike(2000, 48000);
    render(*dsp, sig, {512}, {3, 3, 3, 3});
    const float* lineBefore = dsp->limiter.delay[0].data();
    const float meterBefore = dsp->meterPos;
    // The needle must have moved, otherwise the later checks that it is first kept and then
    // cleared would prove nothing.
    ASSERT_NE(meterBefore, 0.0f);

    // Floats near 48000 lie about 0.004 apart, so the extra 1e-7 vanishes in the conversion.
    // prepare then only raises the flag: limiter buffer and needle stay as they are until process
    // runs.
    dsp->prepare(48000.0000001); // the same rate in single precision
    EXPECT_TRUE(dsp->clearRequested.load());
    EXPECT_EQ(dsp->limiter.delay[0].data(), lineBefore);
    EXPECT_EQ(dsp->meterPos, meterBefore);
    EXPECT_NE(dsp->engine.designMemo.designKey, -1); // nothing redesigned

    // process honours the pending clear even for 0 frames, and with no frames to handle it accepts
    // null buffers.
    dsp->process(nullptr, nullptr, 2, 0, 0, 0, 0, 0);
    EXPECT_FALSE(dsp->clearRequested.load());
    EXPECT_EQ(dsp->meterPos, 0.0f);
    EXPECT_EQ(dsp->limiter.sampleIndex, 0);
}

// A prepare at a new rate that runs out of memory half-way leaves an engine that renders
// silence; the next prepare at that rate does the whole work, and the engine then sounds as one
// prepared for that rate from the start.
TEST(TolvaLiteDSP, APrepareCutShortIsDoneInFullTheNextTime) {
    const auto sig = musicLike(4096, 96000);
    const auto reference = render(*preparedLite(96000), sig, {512}, {3, 3, 3, 3});
    int failures = 0;
    for (long n = 0;; ++n) {
        auto dsp = preparedLite(48000);
        bool failed = false;
        {
            const zk::test::trap::FailAt fail(n);
            try {
                dsp->prepare(96000);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        if (!failed) break;
        ++failures;
        const auto silent = render(*dsp, sig, {512}, {3, 3, 3, 3});
        EXPECT_TRUE(std::all_of(silent[0].begin(), silent[0].end(), [](float v) { return v == 0; }))
            << "allocation " << n;
        dsp->prepare(96000);
        EXPECT_DOUBLE_EQ(dsp->latencySeconds(), 487.0 / 96000.0) << "allocation " << n;
        EXPECT_EQ(render(*dsp, sig, {512}, {3, 3, 3, 3}), reference) << "allocation " << n;
    }
    EXPECT_GT(failures, 0);
}

// Knobs outside their range are clamped and NaN turns into 0, so bass 9 becomes 6 and high -1
// becomes 0. The settings checked after the four knobs are the same in all cases, so no knob may
// leak into them.
TEST(TolvaLiteDSP, KnobsMapOntoFixedEngineSettings) {
    struct Case {
        Knobs in, expected;
    };
    for (const Case& k :
         {Case{{0, 0, 0, 0}, {0, 0, 0, 0}}, Case{{6, 6, 5, 8}, {6, 6, 5, 8}},
          Case{{9, -1, 7, 12}, {6, 0, 5, 8}}, Case{{NAN, 2.5f, NAN, 1}, {0, 2.5f, 0, 1}}}) {
        const zk::TolvaParams p =
            TolvaLiteDSP::paramsFor(k.in.bass, k.in.high, k.in.surround, k.in.tube);
        EXPECT_EQ(p.bass, k.expected.bass);
        EXPECT_EQ(p.high, k.expected.high);
        EXPECT_EQ(p.width, k.expected.surround);
        EXPECT_EQ(p.tube, k.expected.tube);
        EXPECT_EQ(p.bassMode, 1);
        EXPECT_EQ(p.sensitivity, 6.0f);
        EXPECT_EQ(p.highTune, 4.2f);
        EXPECT_EQ(p.highColor, 0.0f);
        EXPECT_EQ(p.enabled, 1.0f);
        EXPECT_EQ(p.widthOn, 1.0f);
        EXPECT_EQ(p.autoGain, 1.0f);
        EXPECT_EQ(p.outputGain, 0.0f);
        EXPECT_EQ(p.mix, 100.0f);
        EXPECT_EQ(p.midFreq, 400.0f);
        EXPECT_EQ(p.midGain, 0.0f);
        EXPECT_EQ(p.analogNoise, 1.0f);
    }
}

TEST(TolvaLiteDSP, InputGainPrimesThenRampsPerChunk) {
    auto dsp = preparedLite(48000);
    const auto sig = musicLike(256, 48000);
    std::vector<float> o0(256), o1(256);
    float* out[2] = {o0.data(), o1.data()};

    // The first call takes the target at once: full bass feeds the engine 15 dB lower.
    dsp->process(sig.in, out, 2, 256, 6, 0, 0, 0);
    // 15 dB down is a factor of 10^(-15/20) = 10^-0.75, about 0.178.
    const float full = std::pow(10.0f, -0.75f);
    EXPECT_FLOAT_EQ(dsp->inputGain, full);
    // scratch still holds the scaled engine input after the call. A ramp from gain 1 during the
    // first chunk would give sample 100 a larger value than this.
    EXPECT_FLOAT_EQ(dsp->scratch[0][100], sig.left[100] * full);

    // A knob change moves 15 % of the distance per chunk, linearly within the chunk.
    dsp->process(sig.in, out, 2, 256, 0, 0, 0, 0);
    // In numbers: 0.178 + 0.15 * 0.822 is about 0.301, and the third call below goes on to about
    // 0.406. The gain approaches 1 by ever smaller steps.
    const float next = full + 0.15f * (1.0f - full);
    EXPECT_EQ(dsp->inputGain, next);
    const float step = (next - full) / 256.0f;
    float g = full;
    for (int k = 0; k < 256; ++k) {
        // The step is added before the sample is scaled, so sample 0 is already one step on. The
        // sum is accumulated because full + k * step could round differently, and the comparison
        // is exact.
        g += step;
        ASSERT_EQ(dsp->scratch[1][k], sig.right[k] * g) << k;
    }
    dsp->process(sig.in, out, 2, 256, 0, 0, 0, 0);
    EXPECT_EQ(dsp->inputGain, next + 0.15f * (1.0f - next));
}

TEST(TolvaLiteDSP, ChunkingDoesNotDependOnHostBlockSize) {
    // 9000 frames make 35 chunks of 256 and a rest of 40. Inside the signal the block ends of
    // every list fall on multiples of 256, for example 768 = 3 * 256. The input gain moves once
    // per chunk, so the chunks must line up for equal output.
    const auto sig = musicLike(9000, 48000);
    const Knobs k{4, 5, 3, 6};
    auto whole = preparedLite(48000);
    const auto ref = render(*whole, sig, {9000}, k);

    // Splits on 256-frame boundaries reproduce the chunks exactly, from a cold start on.
    for (const std::vector<int>& blocks :
         std::vector<std::vector<int>>{{256}, {512, 1024, 256}, {4096}, {768, 8232}}) {
        auto split = preparedLite(48000);
        const auto out = render(*split, sig, blocks, k);
        ASSERT_EQ(out, ref) << blocks[0];
    }
}

TEST(TolvaLiteDSP, ArbitrarySplitsMatchOnceSettled) {
    // A host block off the 256-frame grid restarts the engine's chunk grid, which moves its
    // 32-sample control steps. While a control glides that shows; once the controls have
    // settled (after two seconds) only the rounding of the engine's state differs: the error
    // energy stays below -120 dB of the signal and no sample moves by 1e-5. Splits on the grid
    // are equal to the bit (ChunkingDoesNotDependOnHostBlockSize).
    constexpr int kRate = 48000;
    struct Case {
        float level;
        Knobs knobs;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {0.3f, {2, 3, 4, 5}, {1000}}, {0.3f, {2, 3, 4, 5}, {1, 255, 300, 17, 1000, 427}},
        {0.3f, {2, 3, 4, 5}, {333}},  {0.9f, {6, 6, 5, 8}, {1000}}, // the limiter at work
        {0.9f, {6, 6, 5, 8}, {4113}}, {0.05f, {0, 6, 0, 2}, {700}},
    };
    for (const Case& test : cases) {
        const auto sig = musicLike(4 * kRate, kRate, test.level, 7);
        const Knobs k = test.knobs;
        const std::vector<int>& blocks = test.blocks;
        auto whole = preparedLite(kRate);
        const auto ref = render(*whole, sig, {512}, k);
        auto split = preparedLite(kRate);
        const auto out = render(*split, sig, blocks, k);
        double err = 0, energy = 0, peak = 0;
        for (int c = 0; c < 2; ++c)
            for (size_t n = 2 * kRate; n < ref[c].size(); ++n) {
                const double d = double(out[c][n]) - double(ref[c][n]);
                err += d * d;
                energy += double(ref[c][n]) * ref[c][n];
                peak = std::max(peak, std::abs(d));
            }
        const double db = err > 0 ? 10.0 * std::log10(err / energy) : -400.0;
        EXPECT_LT(db, -120.0) << blocks[0];
        EXPECT_LT(peak, 1e-5) << blocks[0];
    }
}

TEST(TolvaLiteDSP, MonoMetersItsChannelStereoTheMeanOfBoth) {
    // Stereo with a silent right channel (and no widening) leaves the left as the mono output
    // and halves the needle's drive.
    auto sig = musicLike(24000, 48000);
    std::fill(sig.right.begin(), sig.right.end(), 0.0f);
    auto mono = preparedLite(48000);
    auto stereo = preparedLite(48000);
    const auto m = render(*mono, sig, {512}, {0, 0, 0, 2}, 1);
    const auto s = render(*stereo, sig, {512}, {0, 0, 0, 2}, 2);
    // The squared difference relative to the mono output's energy: -80 dB allows one part in 10^8.
    double err = 0, ref = 0;
    for (size_t n = 0; n < m[0].size(); ++n) {
        err += (m[0][n] - s[0][n]) * (m[0][n] - s[0][n]);
        ref += m[0][n] * m[0][n];
    }
    EXPECT_LT(10.0 * std::log10(err / ref), -80.0); // only the hiss differs
    EXPECT_TRUE(std::all_of(m[1].begin(), m[1].end(), [](float v) { return v == 0.0f; }));
    EXPECT_NEAR(stereo->meterPos / mono->meterPos, 0.5f, 0.005f);
}

TEST(TolvaLiteDSP, ImpulseLeavesAfterTheLimiterLatencyPlusTheEngineOwnDelay) {
    // Knobs at 0: staging gain 1, +1 dB after the engine, limiter idle for a small impulse. The
    // output is the engine's own response delayed by exactly the reported latency.
    const int frames = 2048;
    std::vector<float> imp(frames, 0.0f), silence(frames, 0.0f);
    imp[10] = 0.25f;
    auto lite = preparedLite(48000);
    zk::TolvaDSP engine;
    engine.prepare(48000);
    std::vector<float> lo(frames), ro(frames), el(frames), er(frames);
    const zk::TolvaParams p = TolvaLiteDSP::paramsFor(0, 0, 0, 0);
    // The wrapper feeds its engine in chunks of 256, so the bare engine gets the same blocks; the
    // exact comparison below relies on that. 2048 is a multiple of 256, so no block runs past the
    // buffers.
    for (int f0 = 0; f0 < frames; f0 += 256) {
        const float* in[2] = {imp.data() + f0, silence.data() + f0};
        float* eo[2] = {el.data() + f0, er.data() + f0};
        engine.process(in, eo, 2, 256, p);
    }
    const float* in[2] = {imp.data(), silence.data()};
    float* out[2] = {lo.data(), ro.data()};
    lite->process(in, out, 2, frames, 0, 0, 0, 0);

    const int L = lite->limiter.latencySamples;
    for (int n = 0; n < frames; ++n) {
        // The first L samples come from the still empty delay line. With L = 247 the impulse at 10
        // cannot appear before 257.
        const float expected = n >= L ? el[n - L] * 1.122f : 0.0f;
        ASSERT_EQ(lo[n], expected) << n;
    }
    const auto peak = std::max_element(
        el.begin(), el.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    const int engineDelay = static_cast<int>(peak - el.begin()) - 10;
    EXPECT_GE(engineDelay, 0);
    EXPECT_LE(engineDelay, 6); // the resampler's few samples, not reported
}

TEST(TolvaLiteDSP, MeterReadingRange) {
    TolvaLiteDSP dsp;
    struct Case {
        float pos, db;
    };
    // Readings are 20 * log10(pos) held within -20 and -0.5 dB: 0.5 gives about -6.02, 0.01 would
    // be -40 and reads -20, and 1.0 would be 0 and reads -0.5. NaN and negative positions, which
    // have no logarithm, read as the lower end.
    for (const Case& k : {Case{0.0f, -20.0f}, Case{NAN, -20.0f}, Case{-1.0f, -20.0f},
                          Case{0.5f, 20.0f * std::log10(0.5f)}, Case{1.0f, -0.5f},
                          Case{INFINITY, -0.5f}, Case{0.01f, -20.0f}}) {
        dsp.meterPos = k.pos;
        EXPECT_FLOAT_EQ(dsp.meterDb(), k.db) << k.pos;
    }
}

} // namespace

namespace {

TEST(TolvaLiteDSP, OptimisedChainStaysWithinMinus100dBOfTheReferencePath) {
    struct Case {
        double rate;
        Knobs knobs;
        std::vector<int> blocks = {512}; // host block sizes, cycled
        int channels = 2;
    };
    // Short host blocks of every kind, cycled: part of a control sub-block, whole ones, and
    // one frame over.
    const std::vector<int> shortBlocks = {1, 2, 3, 7, 63, 64, 65, 127, 129};
    for (const Case& k :
         {Case{48000, {6, 6, 5, 8}}, Case{44100, {2, 3, 4, 1}}, Case{96000, {6, 0, 5, 8}},
          Case{48000, {4, 3, 3, 4}, shortBlocks, 1}, Case{48000, {4, 3, 3, 4}, shortBlocks, 2}}) {
        const auto sig = musicLike(static_cast<int>(k.rate), static_cast<float>(k.rate), 0.6f, 5);
        auto ref = preparedLite(k.rate);
        zk::TolvaLiteDSPTestSeam::useReferencePath(*ref, true);
        const auto b = render(*ref, sig, k.blocks, k.knobs, k.channels);
        // The product path in every lane width the processor runs.
        for (zk::SimdLanes lanes : zk::TolvaDSPTestSeam::supportedLanes()) {
            SCOPED_TRACE(testing::Message()
                         << k.rate << " Hz, " << k.channels << " ch, " << k.blocks.size()
                         << " block sizes, " << zk::simdLanesName(lanes));
            auto fast = preparedLite(k.rate);
            ASSERT_TRUE(zk::TolvaLiteDSPTestSeam::setLanes(*fast, lanes));
            const auto a = render(*fast, sig, k.blocks, k.knobs, k.channels);
            double err = 0, energy = 0;
            float peak = 0;
            for (int c = 0; c < k.channels; ++c)
                for (size_t n = 0; n < a[c].size(); ++n) {
                    err += (a[c][n] - b[c][n]) * static_cast<double>(a[c][n] - b[c][n]);
                    energy += b[c][n] * static_cast<double>(b[c][n]);
                    peak = std::max({peak, std::fabs(a[c][n]), std::fabs(b[c][n])});
                }
            EXPECT_LT(10.0 * std::log10(err / energy + 1e-300), -100.0);
            EXPECT_LE(peak, TolvaLiteDSP::kCeiling);
        }
    }
}

} // namespace

namespace {

TEST(TolvaLiteDSP, ProcessBeforePrepareWritesSilence) {
    TolvaLiteDSP dsp;
    const auto sig = musicLike(600, 48000);
    // Filled with ones so that buffers left untouched would fail the test; silence has to be
    // written.
    std::vector<float> l(600, 1.0f), r(600, 1.0f);
    float* out[2] = {l.data(), r.data()};
    dsp.process(sig.in, out, 2, 600, 6, 6, 5, 8);
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](float v) { return v == 0.0f; }));
}

} // namespace
