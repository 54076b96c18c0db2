// The optimised audio path against the plain one: identical bit for bit with the library
// functions, within -100 dB error energy with the fast ones.

#include "TolvaDSPTestUtil.h"
#include "dsp/TestSeams.h"
#include "dsp/TolvaDSP.h"
#include "dsp/TolvaLiteDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using zk::EngineMath;
using zk::SimdLanes;
using zk::TolvaDSP;
using zk::TolvaDSPTestSeam;
using zk::TolvaParams;
using zk::test::Stereo;

struct Case {
    std::string name;
    float rate;
    int channels;
    int chunk;
    TolvaParams p;
};

TolvaParams knobs(float bass, float high, float width, float tube, float analog = 1.0f) {
    TolvaParams p;
    p.bass = bass;
    p.high = high;
    p.width = width;
    p.tube = tube;
    p.analogNoise = analog;
    return p;
}

std::vector<Case> cases() {
    TolvaParams manual = knobs(3.0f, 5.0f, 6.0f, 10.0f, 0.0f);
    manual.autoGain = 0.0f;
    manual.outputGain = -4.5f;
    manual.mix = 70.0f;
    manual.midGain = 4.0f;
    manual.bassMode = 0;
    TolvaParams off = knobs(6.0f, 6.0f, 6.0f, 8.0f);
    off.enabled = 0.0f;
    std::vector<Case> all = {
        {"stereo, all knobs up", 48000.0f, 2, 256, knobs(6.0f, 6.0f, 5.0f, 8.0f)},
        {"stereo, knobs at 0, odd chunks", 44100.0f, 2, 37, knobs(0.0f, 0.0f, 0.0f, 0.0f)},
        {"stereo, manual gain, no analog", 96000.0f, 2, 256, manual},
        {"stereo, disabled", 22050.0f, 2, 100, off},
        // The side delay's reads reach past this sub-block's writes: they run step by step.
        {"stereo, a rate too low for batched side-delay reads", 1500.0f, 2, 256,
         knobs(6.0f, 6.0f, 6.0f, 8.0f)},
        {"mono, all knobs up", 48000.0f, 1, 256, knobs(6.0f, 6.0f, 5.0f, 8.0f)},
        {"mono, manual gain, no analog, odd chunks", 44100.0f, 1, 37, manual},
        {"mono, disabled, long blocks", 22050.0f, 1, 1000, off},
        {"mono, one frame a call", 32000.0f, 1, 1, knobs(4.0f, 6.0f, 0.0f, 3.0f)},
        {"three channels act as two", 48000.0f, 3, 64, knobs(2.0f, 4.0f, 3.0f, 5.0f)},
    };
    // Short host calls: a part-filled control sub-block, one or two whole ones, and one over.
    for (const int chunk : {1, 2, 3, 7, 63, 64, 65, 127, 129})
        for (const int channels : {1, 2})
            all.push_back({std::string(channels == 1 ? "mono, " : "stereo, ") +
                               std::to_string(chunk) + "-frame calls",
                           48000.0f, channels, chunk, knobs(4.0f, 3.0f, 3.0f, 4.0f)});
    return all;
}

// Every case in every lane width the processor runs.
std::vector<std::pair<Case, SimdLanes>> casesInEveryLaneWidth() {
    std::vector<std::pair<Case, SimdLanes>> all;
    for (const Case& c : cases())
        for (SimdLanes lanes : TolvaDSPTestSeam::lanesFor(c.channels))
            all.emplace_back(c, lanes);
    return all;
}

// Runs one engine per path over the same signal; the knobs move half way through so that the
// run also covers a redesign and gliding controls.
template <class Fn>
Stereo run(const Case& c, const Stereo& in, Fn&& process, TolvaDSP& e,
           SimdLanes lanes = SimdLanes::sse2) {
    e.prepare(c.rate);
    EXPECT_TRUE(TolvaDSPTestSeam::setLanes(e, lanes));
    Stereo io = in;
    Stereo third(in.size()); // the third channel's buffers: read, never written
    const int n = static_cast<int>(in.size());
    for (int f0 = 0; f0 < n; f0 += c.chunk) {
        const int len = std::min(c.chunk, n - f0);
        TolvaParams p = c.p;
        if (f0 > n / 2) {
            p.bass = 6.0f - p.bass;
            p.tube = p.tube * 0.5f;
            p.analogNoise = 1.0f - p.analogNoise;
        }
        float* ch[3] = {io.l.data() + f0, io.r.data() + f0, third.l.data() + f0};
        process(e, ch, c.channels, len, p);
    }
    return io;
}

TEST(TolvaOptimised, LibraryMathIsBitIdenticalToThePlainPath) {
    for (const auto& [c, lanes] : casesInEveryLaneWidth()) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << zk::simdLanesName(lanes));
        const Stereo in = zk::test::musicLike(c.rate, 0.4);
        TolvaDSP a, b;
        const Stereo ref = run(
            c, in,
            [](TolvaDSP& e, float* const* ch, int nch, int len, const TolvaParams& p) {
                TolvaDSPTestSeam::processReference(e, ch, ch, nch, len, p);
            },
            a);
        const Stereo opt = run(
            c, in,
            [](TolvaDSP& e, float* const* ch, int nch, int len, const TolvaParams& p) {
                TolvaDSPTestSeam::processOptimised(e, ch, ch, nch, len, p, EngineMath::library);
            },
            b, lanes);
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(std::bit_cast<uint32_t>(opt.l[i]), std::bit_cast<uint32_t>(ref.l[i])) << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(opt.r[i]), std::bit_cast<uint32_t>(ref.r[i])) << i;
        }
        // The state written back is the same too.
        EXPECT_EQ(a.hissHum.noiseState, b.hissHum.noiseState);
        EXPECT_EQ(a.hissHum.humPhase, b.hissHum.humPhase);
        EXPECT_EQ(a.loudness.wetPower, b.loudness.wetPower);
        EXPECT_EQ(a.loudness.gainState, b.loudness.gainState);
        EXPECT_EQ(a.widener.sideWrite, b.widener.sideWrite);
        EXPECT_EQ(a.widener.sideDelay, b.widener.sideDelay);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(a.channelEnd.topCut[ch].s1, b.channelEnd.topCut[ch].s1);
            // The hiss filters hold still while the layer is off.
            EXPECT_EQ(a.hissHum.noiseHighPass[ch].s2, b.hissHum.noiseHighPass[ch].s2);
            EXPECT_EQ(a.hissHum.noiseLowPass[ch].s1, b.hissHum.noiseLowPass[ch].s1);
            EXPECT_EQ(a.loudness.wetWeighting[ch].highPass.s2,
                      b.loudness.wetWeighting[ch].highPass.s2);
            EXPECT_EQ(a.resampling.oversampler[ch].heldOdd, b.resampling.oversampler[ch].heldOdd);
            for (int k = 0; k < 6; ++k) {
                EXPECT_EQ(a.resampling.oversampler[ch].upB[k].xMem,
                          b.resampling.oversampler[ch].upB[k].xMem);
                EXPECT_EQ(a.resampling.oversampler[ch].downA[k].yMem,
                          b.resampling.oversampler[ch].downA[k].yMem);
            }
            EXPECT_EQ(a.resampling.dcBlock[ch].y1, b.resampling.dcBlock[ch].y1);
        }
    }
}

TEST(TolvaOptimised, FastMathStaysWithin100DbOfThePlainPath) {
    for (const auto& [c, lanes] : casesInEveryLaneWidth()) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << zk::simdLanesName(lanes));
        const Stereo in = zk::test::musicLike(c.rate, 1.0);
        TolvaDSP a, b;
        const Stereo ref = run(
            c, in,
            [](TolvaDSP& e, float* const* ch, int nch, int len, const TolvaParams& p) {
                TolvaDSPTestSeam::processReference(e, ch, ch, nch, len, p);
            },
            a);
        const Stereo fast = run(
            c, in,
            [](TolvaDSP& e, float* const* ch, int nch, int len, const TolvaParams& p) {
                e.process(ch, ch, nch, len, p);
            },
            b, lanes);
        double signal = 0.0, error = 0.0;
        for (size_t i = 0; i < in.size(); ++i) {
            signal += static_cast<double>(ref.l[i]) * ref.l[i];
            error += std::pow(static_cast<double>(fast.l[i]) - ref.l[i], 2.0);
            if (c.channels >= 2) {
                signal += static_cast<double>(ref.r[i]) * ref.r[i];
                error += std::pow(static_cast<double>(fast.r[i]) - ref.r[i], 2.0);
            }
        }
        ASSERT_GT(signal, 0.0);
        const double db = 10.0 * std::log10(std::max(error, 1e-300) / signal);
        EXPECT_LT(db, -100.0);
        RecordProperty(std::string(c.name) + ", " + zk::simdLanesName(lanes), std::to_string(db));
    }
}

// The analog layer switched on, off long enough to fade out completely, and on again, in whole
// blocks of one channel: the hiss filters must come back with the state they stopped with.
TEST(TolvaOptimised, MonoHissFiltersResumeWhereTheyStopped) {
    constexpr float kRate = 48000.0f;
    constexpr int kChunk = 256;
    const Stereo in = zk::test::musicLike(kRate, 0.8);
    const int n = static_cast<int>(in.size());
    for (SimdLanes lanes : TolvaDSPTestSeam::lanesFor(1)) {
        SCOPED_TRACE(zk::simdLanesName(lanes));
        TolvaDSP ref, opt;
        ref.prepare(kRate);
        opt.prepare(kRate);
        ASSERT_TRUE(TolvaDSPTestSeam::setLanes(opt, lanes));
        Stereo a = in, b = in;
        bool fadedOut = false;
        for (int f0 = 0; f0 < n; f0 += kChunk) {
            const int len = std::min(kChunk, n - f0);
            TolvaParams p = knobs(6.0f, 6.0f, 0.0f, 8.0f);
            p.analogNoise = f0 < n / 8 || f0 > 7 * n / 8 ? 1.0f : 0.0f;
            float* ca[1] = {a.l.data() + f0};
            float* cb[1] = {b.l.data() + f0};
            TolvaDSPTestSeam::processReference(ref, ca, ca, 1, len, p);
            TolvaDSPTestSeam::processOptimised(opt, cb, cb, 1, len, p, EngineMath::library);
            fadedOut = fadedOut || !(ref.hissHum.analogAmount.value > 0.0001f);
        }
        EXPECT_TRUE(fadedOut);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(b.l[i]), std::bit_cast<uint32_t>(a.l[i])) << i;
    }
}

// The product sounds the same on every processor: with the fast functions too, every lane
// width gives the same bits.
TEST(TolvaOptimised, EveryLaneWidthGivesTheSameBits) {
    const std::vector<SimdLanes> widths = TolvaDSPTestSeam::supportedLanes();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Stereo in = zk::test::musicLike(c.rate, 0.3);
        std::vector<Stereo> outs;
        for (SimdLanes lanes : widths) {
            TolvaDSP e;
            outs.push_back(run(
                c, in,
                [](TolvaDSP& d, float* const* ch, int nch, int len, const TolvaParams& p) {
                    d.process(ch, ch, nch, len, p);
                },
                e, lanes));
        }
        for (size_t w = 1; w < outs.size(); ++w) {
            SCOPED_TRACE(zk::simdLanesName(widths[w]));
            for (size_t i = 0; i < in.size(); ++i) {
                ASSERT_EQ(std::bit_cast<uint32_t>(outs[w].l[i]),
                          std::bit_cast<uint32_t>(outs[0].l[i]))
                    << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(outs[w].r[i]),
                          std::bit_cast<uint32_t>(outs[0].r[i]))
                    << i;
            }
        }
    }
}

// The whole chain with the fast engine never leaves the ceiling, even driven hot.
TEST(TolvaOptimised, LiteChainStaysUnderTheCeiling) {
    zk::TolvaLiteDSP lite;
    lite.prepare(48000.0);
    Stereo s = zk::test::musicLike(48000.0f, 1.0);
    for (size_t i = 0; i < s.size(); ++i) {
        s.l[i] *= 2.5f;
        s.r[i] *= 2.5f;
    }
    float* ch[2] = {s.l.data(), s.r.data()};
    lite.process(ch, ch, 2, static_cast<int>(s.size()), 6.0f, 6.0f, 5.0f, 8.0f);
    float peak = 0.0f;
    for (size_t i = 0; i < s.size(); ++i)
        peak = std::max({peak, std::fabs(s.l[i]), std::fabs(s.r[i])});
    EXPECT_LE(peak, zk::TolvaLiteDSP::kCeiling);
    EXPECT_GT(peak, 0.5f);
}

} // namespace
