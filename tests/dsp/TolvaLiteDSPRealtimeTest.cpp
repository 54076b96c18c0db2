// Real-time behaviour of the Lite wrapper: no allocation in process, no subnormal state after
// loud audio falls silent, non-finite audio confined to its chunk, every host rate bounded.

#include "dsp/TolvaLiteDSP.h"

#include "AllocationTrap.h"
#include "tests/dsp/TolvaLiteTestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using zk::TolvaLiteDSP;
using zk::test::musicLike;
using zk::test::preparedLite;

TEST(TolvaLiteDSPRealtime, ProcessAllocatesNothingAfterPrepare) {
    auto dsp = preparedLite(44100);
    auto sig = musicLike(4096, 44100, 0.8f);
    // The NaN at frame 3000 is reached only by the two calls that cover all 4096 frames; the
    // shorter calls end at frame 2775 or earlier and run on finite input.
    sig.left[3000] = NAN; // the silencing and the clear that follows
    std::vector<float> l(4096), r(4096);
    float* out[2] = {l.data(), r.data()};

    // The engine, the signal and the output buffers take their heap memory before the watch
    // starts, so an allocation counted here belongs to the calls below.
    const zk::test::trap::Watch watch;
    int pos = 0;
    for (int n : {4096, 1000, 7, 256, 2000}) {
        n = std::min(n, 4096 - pos);
        // Once the signal is used up, start again at its beginning with 512 frames. The first
        // length, 4096, leaves pos at 4096, so 1000 is cut to 0 and becomes 512; the later calls
        // start at 512, 519 and 775.
        if (n <= 0) pos = 0, n = 512;
        const float* in[2] = {sig.left.data() + pos, sig.right.data() + pos};
        // Knobs move every call, so the engine redesigns on the audio thread too.
        dsp->process(in, out, 2, n, static_cast<float>(pos % 7), 6, 5, static_cast<float>(pos % 9));
        // The same stretch again in mono with other knob values, so both the channel count and the
        // settings change between consecutive calls.
        dsp->process(in, out, 1, n, 1, 2, 3, 4);
        pos += n;
    }
    dsp->requestClear();
    dsp->process(sig.in, out, 2, 512, 6, 6, 5, 8);
    dsp->prepare(44100); // same rate: a deferred clear only
    dsp->process(sig.in, out, 2, 512, 6, 6, 5, 8);
    EXPECT_EQ(watch.counts().allocations, 0);
}

// Signal state words of the chain that can decay towards zero, by their own precision.
struct StateWords {
    // Kept as float, because fpclassify judges a value by its own type: 1e-40 is subnormal as a
    // float but perfectly normal once widened to double, and would go uncounted.
    std::vector<float> singles;
    std::vector<double> doubles;
    int subnormals() const {
        int n = 0;
        for (float v : singles)
            n += std::fpclassify(v) == FP_SUBNORMAL;
        for (double v : doubles)
            n += std::fpclassify(v) == FP_SUBNORMAL;
        return n;
    }
};

// Copies the filter memories, envelopes and delay contents into one snapshot, sorted by precision.
// The subnormal check sees only what is listed here, so a new decaying state word has to be added
// by hand.
StateWords stateWords(const TolvaLiteDSP& d) {
    const zk::TolvaDSP& e = d.engine;
    StateWords s;
    for (int c = 0; c < 2; ++c) {
        for (const zk::Biquad* b :
             {&e.mid.midEq[c], &e.bassBand.bassFilter[c], &e.highBand.highFilter[c],
              &e.tube.airShelf[c], &e.channelEnd.subsonic1[c], &e.channelEnd.subsonic2[c],
              &e.channelEnd.topCut[c], &e.hissHum.noiseLowPass[c], &e.hissHum.noiseHighPass[c],
              &e.loudness.dryWeighting[c].shelf, &e.loudness.dryWeighting[c].highPass,
              &e.loudness.wetWeighting[c].shelf, &e.loudness.wetWeighting[c].highPass}) {
            s.doubles.push_back(b->s1);
            s.doubles.push_back(b->s2);
        }
        const zk::HalfBandOversampler& os = e.resampling.oversampler[c];
        for (const zk::AllpassChain* ch : {&os.upA, &os.upB, &os.downA, &os.downB})
            for (const zk::AllpassSection& a : *ch) {
                s.singles.push_back(a.xMem);
                s.singles.push_back(a.yMem);
            }
        s.singles.push_back(os.heldOdd);
        s.singles.push_back(e.resampling.dcBlock[c].x1);
        s.singles.push_back(e.resampling.dcBlock[c].y1);
        for (float h : d.limiter.history[c])
            s.singles.push_back(h);
    }
    // From here on the state is shared by both channels, so it is read once, outside the channel
    // loop.
    for (double v : {e.widener.sideHighPass.s1, e.widener.sideHighPass.s2, e.widener.sideLowPass.s1,
                     e.widener.sideLowPass.s2, e.loudness.wetPower, e.loudness.dryPower})
        s.doubles.push_back(v);
    for (float v : {e.level.levelEnv, e.level.detector, e.widener.sideEnv, e.widener.midEnv,
                    e.loudness.dryLevel, d.meterPos, d.meterVel})
        s.singles.push_back(v);
    // The whole line is taken, since any slot may still hold a decayed value written earlier.
    for (float v : e.widener.sideDelay)
        s.singles.push_back(v);
    return s;
}

TEST(TolvaLiteDSPRealtime, NoSubnormalStateAfterLoudAudioFallsSilent) {
    auto dsp = preparedLite(48000);
    const auto loud = musicLike(24000, 48000, 1.5f);
    std::vector<float> l(24000), r(24000), zero(48000 * 4, 0.0f);
    float* out[2] = {l.data(), r.data()};
    dsp->process(loud.in, out, 2, 24000, 6, 6, 5, 8);

    const float* silent[2] = {zero.data(), zero.data()};
    // Four seconds of silence give decaying state time to cross the subnormal range. A value with
    // a 40 ms time constant shrinks by e^-100, about 4e-44, while float subnormals begin below
    // about 1.2e-38.
    std::vector<float> sl(zero.size()), sr(zero.size());
    float* sout[2] = {sl.data(), sr.data()};
    dsp->process(silent, sout, 2, static_cast<int>(zero.size()), 6, 6, 5, 8);

    EXPECT_EQ(stateWords(*dsp).subnormals(), 0);
    // The up-sampler sees pure silence: its state has been flushed to exactly zero.
    for (const zk::AllpassSection& a : dsp->engine.resampling.oversampler[0].upB) {
        EXPECT_EQ(a.xMem, 0.0f);
        EXPECT_EQ(a.yMem, 0.0f);
    }
    for (float v : sl)
        ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
}

// One corrupted sample: channel 0 is left and 1 is right, and frame counts from the start of the
// 1024-frame call.
struct BadSample {
    const char* name;
    float value;
    int channel;
    int frame;
};

TEST(TolvaLiteDSPRealtime, NonFiniteInputSilencesItsChunkAndTheNextCallRecovers) {
    // A bad sample ruins the engine's state at once, but reaches the output only a look-ahead
    // later: its own chunk must go silent even so, also at the very end of a call.
    for (const BadSample& b :
         {BadSample{"NaN left", NAN, 0, 300}, BadSample{"+inf right", INFINITY, 1, 300},
          BadSample{"-inf left", -INFINITY, 0, 511}, BadSample{"-inf right", -INFINITY, 1, 0},
          BadSample{"NaN in the last frames", NAN, 1, 1020}}) {
        SCOPED_TRACE(b.name);
        auto dsp = preparedLite(48000);
        auto sig = musicLike(1024, 48000, 0.5f);
        (b.channel == 0 ? sig.left : sig.right)[static_cast<size_t>(b.frame)] = b.value;
        // Integer division rounds down to the 256-frame chunk holding the bad sample: 300 and 511
        // give 256, 0 gives 0, and 1020 gives 768, the last chunk of the call.
        const int chunkStart = b.frame / 256 * 256;
        // Filled with 1 so that a frame the wrapper fails to write cannot pass for silence.
        std::vector<float> l(1024, 1.0f), r(1024, 1.0f);
        float* out[2] = {l.data(), r.data()};
        dsp->process(sig.in, out, 2, 1024, 3, 3, 3, 3);

        for (int n = 0; n < 1024; ++n) {
            ASSERT_TRUE(std::isfinite(l[n]) && std::isfinite(r[n])) << n;
            if (n >= chunkStart) { // its chunk and the later ones (the engine state is ruined)
                ASSERT_EQ(l[n], 0.0f) << n;
                ASSERT_EQ(r[n], 0.0f) << n;
            }
        }
        // With the bad sample in the first chunk there is no earlier output to look at, and the
        // index would be -1.
        if (chunkStart > 0) {
            EXPECT_NE(l[chunkStart - 1], 0.0f); // the chunk before is untouched
        }
        // The request is still pending when the call returns; the next call carries it out, which
        // is why the later chunks of this one stay silent too.
        EXPECT_TRUE(dsp->clearRequested.load());
        EXPECT_EQ(dsp->meterDb(), -20.0f);

        const auto clean = musicLike(2048, 48000, 0.5f, 9);
        std::vector<float> l2(2048), r2(2048);
        float* out2[2] = {l2.data(), r2.data()};
        dsp->process(clean.in, out2, 2, 2048, 3, 3, 3, 3);
        // A lowered flag shows both that the clear was done and that no chunk of the clean signal
        // raised it again.
        EXPECT_FALSE(dsp->clearRequested.load());
        double energy = 0;
        for (int n = 0; n < 2048; ++n) {
            ASSERT_TRUE(std::isfinite(l2[n]) && std::isfinite(r2[n])) << n;
            energy += l2[n] * l2[n];
        }
        // Finite output alone could be plain silence; a mean square above 1e-4, an RMS of 0.01,
        // proves that audio is back.
        EXPECT_GT(energy / 2048, 1e-4);
        EXPECT_TRUE(std::isfinite(dsp->meterPos) && dsp->meterPos > 0.0f);
    }
}

TEST(TolvaLiteDSPRealtime, HugeFiniteInputGivesBoundedOrSilentOutput) {
    auto dsp = preparedLite(48000);
    auto sig = musicLike(4096, 48000, 0.5f);
    // The step is odd, so n alternates between even and odd and the spikes change sign: -3e38 at
    // 100, +3e38 at 431. Each fits in a float, but its square overflows to infinity.
    for (int n = 100; n < 4096; n += 331)
        sig.left[static_cast<size_t>(n)] = n % 2 ? 3.0e38f : -3.0e38f;
    std::vector<float> l(4096), r(4096);
    float* out[2] = {l.data(), r.data()};
    // The second round starts from whatever state the first one left, including a clear it may
    // have requested.
    for (int round = 0; round < 2; ++round) {
        dsp->process(sig.in, out, 2, 4096, 6, 6, 5, 8);
        for (int n = 0; n < 4096; ++n) {
            // This also rejects NaN, because a comparison with NaN is false.
            ASSERT_LE(std::fabs(l[n]), TolvaLiteDSP::kCeiling) << n;
            ASSERT_LE(std::fabs(r[n]), TolvaLiteDSP::kCeiling) << n;
        }
    }
}

TEST(TolvaLiteDSPRealtime, EveryHostRateStaysFiniteAndBoundedWithAllKnobsUp) {
    struct Case {
        double rate;
        int frames;
    };
    // The frame counts make 2 s, 2 s, 1 s and 0.125 s of signal.
    for (const Case& k :
         {Case{8000, 16000}, Case{22050, 44100}, Case{11025, 11025}, Case{768000, 96000}}) {
        SCOPED_TRACE(k.rate);
        auto dsp = preparedLite(k.rate);
        auto sig = musicLike(k.frames, static_cast<float>(k.rate), 1.0f);
        // An odd step again alternates the sign, -1 at frame 0 and +1 at 97. Only the left channel
        // is hit, so the clicks also feed the side signal.
        for (int n = 0; n < k.frames; n += 97) // full-scale clicks on top
            sig.left[n] = n % 2 ? 1.0f : -1.0f;
        std::vector<float> l(k.frames), r(k.frames);
        float* out[2] = {l.data(), r.data()};
        for (int pos = 0; pos < k.frames; pos += 512) {
            const int n = std::min(512, k.frames - pos);
            const float* in[2] = {sig.left.data() + pos, sig.right.data() + pos};
            float* o[2] = {l.data() + pos, r.data() + pos};
            dsp->process(in, o, 2, n, 6, 6, 5, 8);
            // Checked after every block, because the next call would carry out the clear and lower
            // the flag, leaving a silenced chunk that still passes the bounds below.
            ASSERT_FALSE(dsp->clearRequested.load()) << "non-finite chunk at " << pos;
        }
        double tail = 0;
        for (int n = 0; n < k.frames; ++n) {
            ASSERT_TRUE(std::isfinite(l[n]) && std::isfinite(r[n])) << n;
            ASSERT_LE(std::fabs(l[n]), TolvaLiteDSP::kCeiling) << n;
            ASSERT_LE(std::fabs(r[n]), TolvaLiteDSP::kCeiling) << n;
            // Only the second half counts, so the start-up of the chain does not affect the level.
            if (n >= k.frames / 2) tail += l[n] * l[n];
        }
        EXPECT_GT(tail / (k.frames / 2), 1e-3); // real output, not silence
        (void)out;
    }
}

} // namespace
