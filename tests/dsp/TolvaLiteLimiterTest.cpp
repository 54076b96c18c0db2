/*
 * Checks the look-ahead limiter frame by frame: its lengths and interpolator after prepare, its
 * gain over time, its output bounds, and the agreement of its faster paths with the plain one.
 * Each tick takes one frame in place and replaces it with the frame from latencySamples earlier,
 * scaled by a gain shared by the channels. Peaks are found as a frame enters, which leaves the
 * gain the look-ahead to come down before that frame leaves. Delay line, minimum window and gain
 * persist between calls, so paths are compared on separate limiters fed the same sequence.
 */
#include "dsp/TolvaLiteLimiter.h"

#include "dsp/TestSeams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using zk::TolvaLiteLimiter;

// The ceiling is about -0.3 dB. The gain is computed for kAim, about 0.944 or another 0.2 dB
// lower, so that the final clip at the ceiling has nothing to do in normal work.
constexpr float kCeiling = 0.96605086f;
constexpr float kAim = 0.977f * kCeiling;

// The limiter's per-frame steps, reached through its test seam.
void tick(TolvaLiteLimiter& lim, float* frame, int channels, float ceiling) {
    zk::TolvaLiteLimiterTestSeam::tick(lim, frame, channels, ceiling);
}
void tickReference(TolvaLiteLimiter& lim, float* frame, int channels, float ceiling) {
    zk::TolvaLiteLimiterTestSeam::tickReference(lim, frame, channels, ceiling);
}

// Look-ahead 5 ms, hold 30 ms and release 200 ms, all given in seconds. Expected lengths and
// timings in the tests below derive from these.
TolvaLiteLimiter prepared(float rate) {
    TolvaLiteLimiter lim;
    lim.prepare(rate, 0.005f, 0.03f, 0.2f);
    return lim;
}

TEST(TolvaLiteLimiter, LengthsFollowTheRate) {
    struct Case {
        float rate;
        int L, box1, box2, hold, latency;
    };
    // At 44100 the look-ahead is 220.5 rounded to 221, the hold window adds 30 ms to it, 221 +
    // 1323 = 1544, and the latency adds 7 fixed samples, 228. The two boxes always sum to one more
    // than the look-ahead, here 110 + 112 = 222.
    for (const Case& k :
         {Case{48000, 240, 120, 121, 1680, 247}, Case{44100, 221, 110, 112, 1544, 228},
          Case{96000, 480, 240, 241, 3360, 487}, Case{8000, 40, 20, 21, 280, 47},
          Case{768000, 3840, 1920, 1921, 26880, 3847}}) {
        const TolvaLiteLimiter lim = prepared(k.rate);
        EXPECT_EQ(lim.lookahead, k.L) << k.rate;
        EXPECT_EQ(lim.boxLen1, k.box1) << k.rate;
        EXPECT_EQ(lim.boxLen2, k.box2) << k.rate;
        EXPECT_EQ(lim.holdWindow, k.hold) << k.rate;
        EXPECT_EQ(lim.latencySamples, k.latency) << k.rate;
        EXPECT_EQ(lim.delay[0].size(), static_cast<size_t>(k.latency + 1));
        EXPECT_EQ(lim.minValues.size(), static_cast<size_t>(k.hold + 2));
    }
    // 200 ms at 48 kHz are 9600 frames, the time constant of the release.
    EXPECT_FLOAT_EQ(prepared(48000).releaseCoeff, 1.0f - std::exp(-1.0f / 9600.0f));

    TolvaLiteLimiter tiny;
    // Very short settings meet lower bounds: the look-ahead does not go below 4 here, and without
    // any hold the window is still one frame longer than the look-ahead.
    tiny.prepare(48000, 0.00005f, 0.0f, 0.0f); // 2.4 samples of look-ahead, no hold
    EXPECT_EQ(tiny.lookahead, 4);
    EXPECT_EQ(tiny.latencySamples, 11);
    EXPECT_EQ(tiny.holdWindow, 5);
}

TEST(TolvaLiteLimiter, InterpolatorPhasesHaveUnityGainAndMirror) {
    const TolvaLiteLimiter lim = prepared(48000);
    // Taps that sum to 1 make the detector read a steady signal at its true level; any other sum
    // would limit too early or too late.
    for (const auto& phase : lim.taps) {
        double sum = 0;
        for (float t : phase)
            sum += t;
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
    // Phase 1 is its own mirror image and phases 0 and 2 mirror each other, so a peak is measured
    // alike whether it lies nearer the earlier or the later sample.
    for (int m = 0; m < 16; ++m) {
        EXPECT_FLOAT_EQ(lim.taps[1][m], lim.taps[1][15 - m]) << m;
        EXPECT_FLOAT_EQ(lim.taps[0][m], lim.taps[2][15 - m]) << m;
    }
    // Half-way between samples 7 and 8, the sinc weights them equally and most.
    EXPECT_GT(lim.taps[1][7], 0.6f);
}

TEST(TolvaLiteLimiter, ImpulseLeavesAtTheLatencyFullyLimited) {
    TolvaLiteLimiter lim = prepared(48000);
    std::vector<float> out;
    int detectedAt = -1;
    for (int n = 0; n < 600; ++n) {
        float x = n == 0 ? 1.0f : 0.0f;
        tick(lim, &x, 1, kCeiling);
        if (detectedAt < 0 && lim.heldGain == kAim) detectedAt = n;
        out.push_back(x);
    }
    // The impulse is recognised 8 frames after it enters. Counting frame 8, the 240 frames of
    // look-ahead end at frame 247, exactly when the impulse leaves, so the gain is fully down at
    // that moment.
    EXPECT_EQ(detectedAt, 8);
    for (int n = 0; n < 600; ++n) {
        if (n == lim.latencySamples) {
            EXPECT_FLOAT_EQ(out[n], kAim);
        } else {
            EXPECT_EQ(out[n], 0.0f) << n;
        }
    }
}

TEST(TolvaLiteLimiter, QuietSinePassesUnchangedApartFromTheDelay) {
    TolvaLiteLimiter lim = prepared(44100);
    const int lat = lim.latencySamples;
    std::vector<float> in(5000);
    // An amplitude of 0.93 stays below kAim of about 0.944, so no reduction may start. The
    // comparison is exact, which requires a gain of exactly 1 and no drift in its smoothing.
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = 0.93f * std::sin(0.3f * static_cast<float>(n));
    for (size_t n = 0; n < in.size(); ++n) {
        float frame[2] = {in[n], -in[n]};
        tick(lim, frame, 2, kCeiling);
        const float expected = n >= static_cast<size_t>(lat) ? in[n - lat] : 0.0f;
        ASSERT_EQ(frame[0], expected) << n;
        ASSERT_EQ(frame[1], -expected) << n;
    }
    EXPECT_EQ(lim.gain, 1.0f);
}

TEST(TolvaLiteLimiter, ChannelsShareOneGain) {
    TolvaLiteLimiter lim = prepared(48000);
    for (int n = 0; n <= lim.latencySamples; ++n) {
        // Only the left channel is too loud. Its peak of 2 needs a gain of kAim / 2, about 0.472,
        // and the right channel's steady 0.5 must fall to 0.236 at the same frame.
        float frame[2] = {n == 0 ? 2.0f : 0.0f, 0.5f};
        tick(lim, frame, 2, kCeiling);
        if (n == lim.latencySamples) {
            EXPECT_FLOAT_EQ(frame[0], kAim);
            EXPECT_FLOAT_EQ(frame[1], 0.5f * kAim / 2.0f);
        }
    }
}

TEST(TolvaLiteLimiter, HoldsThenReleases) {
    TolvaLiteLimiter lim = prepared(48000);
    const float low = kAim / 2.0f;
    // Detected at frame 8, the low gain is held for frames 8 to 1687, which is 1680 frames. Frame
    // 1688, the next tick, is the first to rise.
    for (int n = 0; n < 1688; ++n) {
        float x = n == 0 ? 2.0f : 0.0f;
        tick(lim, &x, 1, kCeiling);
        if (n >= 8) {
            ASSERT_EQ(lim.heldGain, low) << n;
        }
    }
    // The target of frame 8 leaves the window of 1680 frames: the release starts.
    float x = 0.0f;
    tick(lim, &x, 1, kCeiling);
    EXPECT_FLOAT_EQ(lim.heldGain, low + (1.0f - low) * lim.releaseCoeff);
    for (int n = 0; n < 48000; ++n)
        tick(lim, &x, 1, kCeiling);
    // After 48000 / 9600 = 5 time constants e^-5, about 0.7 %, of the distance is left, within the
    // 1 % allowed.
    EXPECT_GT(lim.heldGain, 1.0f - (1.0f - low) * 0.01f); // after 5 time constants
}

TEST(TolvaLiteLimiter, HotMaterialNeverExceedsTheCeiling) {
    // Loud tones near Nyquist (large inter-sample peaks), bursts and full-scale noise.
    TolvaLiteLimiter lim = prepared(44100);
    // Seed of a xorshift generator; it must not be 0, since the shifts would then yield 0 forever.
    // The factor applied to the result scales the signed 32-bit range to about -1 to 1.
    unsigned s = 1;
    float maxOut = 0.0f;
    int clipped = 0;
    for (int n = 0; n < 44100; ++n) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        const float noise = static_cast<float>(static_cast<int>(s)) * 4.656613e-10f;
        const float tone = 3.0f * std::sin(2.9f * static_cast<float>(n));
        const float burst = (n / 3000) % 2 ? 8.0f * noise : 0.2f * noise;
        float frame[2] = {tone + burst, n % 7 == 0 ? 6.0f : 0.1f * tone};
        tick(lim, frame, 2, kCeiling);
        for (float y : frame) {
            maxOut = std::max(maxOut, std::fabs(y));
            // A clipped sample equals the ceiling exactly, so counting equal values counts the
            // uses of the clip.
            clipped += std::fabs(y) == kCeiling;
        }
    }
    EXPECT_LE(maxOut, kCeiling);
    // The look-ahead gain does the work, not the safety clip: samples stay at the aim.
    EXPECT_LE(maxOut, kAim * 1.000001f);
    EXPECT_EQ(clipped, 0);
}

// Positions and gain have to move on even without channels, and the null frame is not read. Ten
// ticks are fewer than the shortest ring length, so the positions have not wrapped and equal the
// tick count.
TEST(TolvaLiteLimiter, ZeroChannelsStillAdvance) {
    TolvaLiteLimiter lim = prepared(48000);
    for (int n = 0; n < 10; ++n)
        tick(lim, nullptr, 0, kCeiling);
    EXPECT_EQ(lim.delayPos, 10);
    EXPECT_EQ(lim.sampleIndex, 10);
    EXPECT_EQ(lim.boxPos1, 10);
    EXPECT_EQ(lim.gain, 1.0f);
}

TEST(TolvaLiteLimiter, ClearRestoresPreparedState) {
    TolvaLiteLimiter lim = prepared(48000);
    // Copied before any audio, as the state that clear has to restore. The 3000 loud frames exceed
    // the hold window of 1680 and the delay line of 248, so every entry of both has been
    // overwritten by then.
    const TolvaLiteLimiter fresh = lim;
    for (int n = 0; n < 3000; ++n) {
        float frame[2] = {4.0f * std::sin(0.01f * static_cast<float>(n)), 1.0f};
        tick(lim, frame, 2, kCeiling);
    }
    lim.clear();
    EXPECT_EQ(lim.history, fresh.history);
    EXPECT_EQ(lim.delay, fresh.delay);
    EXPECT_EQ(lim.box1, fresh.box1);
    EXPECT_EQ(lim.box2, fresh.box2);
    EXPECT_EQ(lim.boxSum1, fresh.boxSum1);
    EXPECT_EQ(lim.boxSum2, fresh.boxSum2);
    EXPECT_EQ(lim.minCount, 0);
    EXPECT_EQ(lim.sampleIndex, 0);
    EXPECT_EQ(lim.gain, 1.0f);
    EXPECT_EQ(lim.heldGain, 1.0f);
    EXPECT_EQ(lim.taps, fresh.taps);
}

} // namespace

namespace {

TEST(TolvaLiteLimiter, VectorPathEqualsReferenceToTheBit) {
    for (int channels : {2, 1, 0}) {
        TolvaLiteLimiter fast = prepared(44100), ref = prepared(44100);
        unsigned s = 99;
        for (int n = 0; n < 30000; ++n) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const float noise = static_cast<float>(static_cast<int>(s)) * 4.656613e-10f;
            // 2000 loud frames followed by 4000 quiet ones take both paths through attack, hold
            // and release several times.
            const float level = (n / 2000) % 3 == 0 ? 5.0f : 0.4f;
            float a[2] = {level * std::sin(2.7f * static_cast<float>(n)) + 0.1f * noise,
                          level * noise};
            if (n == 20000) a[0] = NAN; // not a number: both paths ignore it in the detector alike
            // Both ticks work in place, so each needs its own copy of the input.
            float b[2] = {a[0], a[1]};
            tick(fast, a, channels, kCeiling);
            tickReference(ref, b, channels, kCeiling);
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(std::memcmp(&a[c], &b[c], sizeof(float)), 0) << channels << " " << n;
            // The outputs above are compared as bytes because NaN never equals itself and -0
            // equals 0. The gain is compared by value on purpose: it must stay a number even after
            // the NaN input.
            ASSERT_EQ(fast.gain, ref.gain) << n;
        }
    }
}

} // namespace

namespace {

// In every lane width the processor runs.
TEST(TolvaLiteLimiter, BlockPathEqualsFrameByFrame) {
    std::vector<std::pair<int, zk::SimdLanes>> cases;
    for (zk::SimdLanes lanes : zk::TolvaDSPTestSeam::supportedLanes())
        for (int channels : {2, 1, 0})
            cases.emplace_back(channels, lanes);
    for (const auto& [channels, lanes] : cases) {
        SCOPED_TRACE(zk::simdLanesName(lanes));
        TolvaLiteLimiter block = prepared(48000), frames = prepared(48000);
        // Only the block limiter is switched to the lane width under test, after prepare; the
        // other one runs frame by frame as the yardstick.
        ASSERT_TRUE(zk::TolvaLiteLimiterTestSeam::setLanes(block, lanes));
        std::vector<float> x[2] = {std::vector<float>(20000), std::vector<float>(20000)};
        unsigned s = 5;
        for (int n = 0; n < 20000; ++n) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const float level = (n / 1500) % 2 ? 4.0f : 0.5f;
            x[0][n] = level * std::sin(0.05f * static_cast<float>(n));
            x[1][n] = level * static_cast<float>(static_cast<int>(s)) * 4.656613e-10f;
        }
        // An infinite sample in the second channel checks that both paths treat it alike; with
        // fewer than two channels the limiter does not see it.
        x[1][12345] = INFINITY;
        std::vector<float> y[2] = {x[0], x[1]};
        int pos = 0;
        for (int i = 0; pos < 20000; ++i) {
            // Odd sizes such as 1, 3 and 17 leave a remainder in any even lane width, and 300 and
            // 1000 run past the 247-frame delay. One round takes 1581 frames; the final block is
            // cut from 1000 to 468 to end at 20000.
            const int n =
                std::min(std::vector<int>{1, 3, 256, 300, 1000, 17, 4}[i % 7], 20000 - pos);
            float* blockData[2] = {x[0].data() + pos, x[1].data() + pos};
            block.processBlock(blockData, channels, n, kCeiling);
            for (int k = pos; k < pos + n; ++k) {
                float frame[2] = {y[0][k], y[1][k]};
                tick(frames, frame, channels, kCeiling);
                y[0][k] = frame[0];
                y[1][k] = frame[1];
            }
            pos += n;
        }
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(std::memcmp(x[c].data(), y[c].data(), x[c].size() * sizeof(float)), 0)
                << channels << " " << c;
        // With 0 channels the samples stay as they were, so history and gain are what is left to
        // compare. Equal state at the end also means that further blocks would start alike.
        EXPECT_EQ(block.history, frames.history);
        EXPECT_EQ(block.gain, frames.gain);
    }
}

} // namespace
