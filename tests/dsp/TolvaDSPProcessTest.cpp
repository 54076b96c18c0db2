#include "TolvaDSPTestUtil.h"
#include "dsp/TolvaDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using zk::TolvaDSP;
using zk::TolvaParams;
using zk::test::Stereo;

constexpr float kRate = 48000.0f;

Stereo tones(std::initializer_list<std::pair<double, double>> freqDb, double seconds,
             float rate = kRate) {
    Stereo s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) {
        double v = 0.0;
        for (const auto& [f, db] : freqDb)
            v += std::pow(10.0, db / 20.0) *
                 std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / rate);
        s.l[i] = s.r[i] = static_cast<float>(v);
    }
    return s;
}

class TolvaEngine : public testing::Test {
protected:
    void SetUp() override {
        e.prepare(kRate);
        p.analogNoise = 0.0f; // most tests want the signal path alone
    }
    Stereo render(Stereo s, int channels = 2) {
        zk::test::runEngine(e, s, channels, p);
        return s;
    }
    Stereo renderFresh(const Stereo& s, const TolvaParams& q, int channels = 2) {
        TolvaDSP f;
        f.prepare(kRate);
        Stereo o = s;
        zk::test::runEngine(f, o, channels, q);
        return o;
    }
    TolvaDSP e;
    TolvaParams p;
};

// With its knob at 0 a stage contributes exactly nothing: its voicing settings cannot change
// a single output bit.
TEST_F(TolvaEngine, StagesAtKnobZeroAreSilent) {
    const Stereo in = zk::test::musicLike(kRate, 0.3);
    const Stereo base = renderFresh(in, p);
    TolvaParams q = p;
    q.bassMode = 0;
    q.highTune = 8.0f;
    q.highColor = 100.0f;
    q.widthOn = 0.0f;
    q.sensitivity = 0.0f;
    const Stereo other = renderFresh(in, q);
    EXPECT_EQ(base.l, other.l);
    EXPECT_EQ(base.r, other.r);
}

TEST_F(TolvaEngine, BassBandLiftsTheLowEndOnly) {
    p.autoGain = 0.0f;
    const Stereo in = tones({{60.0, -30.0}, {5000.0, -30.0}}, 1.0);
    const Stereo flat = renderFresh(in, p);
    p.bass = 6.0f;
    const Stereo boosted = renderFresh(in, p);
    const size_t from = 24000;
    const double lowGain = zk::test::toneAmplitude(boosted.l, 60.0, kRate, from) /
                           zk::test::toneAmplitude(flat.l, 60.0, kRate, from);
    const double highGain = zk::test::toneAmplitude(boosted.l, 5000.0, kRate, from) /
                            zk::test::toneAmplitude(flat.l, 5000.0, kRate, from);
    EXPECT_GT(20.0 * std::log10(lowGain), 14.0); // 1 + 5.29 at the band's peak
    EXPECT_NEAR(20.0 * std::log10(highGain), 0.0, 0.1);
}

// The high band's detector: 0 at detOffset + 6 dB below full scale, 1 twelve dB higher.
TEST_F(TolvaEngine, HighBandGateOpensAroundItsThreshold) {
    const struct {
        float sensitivity;
        double db, detector;
    } cases[] = {
        {6.0f, -75.0, 0.0}, {6.0f, -60.0, 0.5}, {6.0f, -57.0, 0.75}, {6.0f, -45.0, 1.0},
        {3.0f, -30.0, 0.5}, {9.0f, -60.0, 0.5}, {-1.0f, -3.0, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sensitivity << " at " << c.db << " dB");
        TolvaParams q = p;
        q.sensitivity = c.sensitivity;
        q.high = 6.0f;
        TolvaDSP f;
        f.prepare(kRate);
        Stereo s = tones({{3000.0, c.db}}, 0.3);
        zk::test::runEngine(f, s, 2, q);
        EXPECT_NEAR(f.level.detector, c.detector, 0.02);
    }
}

TEST_F(TolvaEngine, ControlSmoothingHas30MsTimeConstantAndFirstCallPrimes) {
    Stereo silence(1440);
    p.bass = 0.0f;
    p.mix = 0.0f;
    p.analogNoise = 1.0f;
    float* ch[2] = {silence.l.data(), silence.r.data()};
    e.process(ch, ch, 2, 0, p); // no frames: designs and primes only
    EXPECT_NE(e.designMemo.designKey, -1);
    EXPECT_TRUE(e.controls.controlsPrimed);
    EXPECT_EQ(e.controls.mixSm.value, 0.0f);
    EXPECT_EQ(e.hissHum.analogAmount.value, 0.0f); // glides, never primed
    EXPECT_EQ(e.channelEnd.enableSm.value, 1.0f);

    p.bass = 6.0f;
    p.mix = 100.0f;
    p.enabled = 0.0f;
    // 1440 frames = 45 control steps = 30 ms at 48 kHz.
    zk::test::runEngine(e, silence, 2, p);
    const float rise = 1.0f - std::exp(-1.0f);
    EXPECT_NEAR(e.controls.bassSm.value, rise, 1e-4);
    EXPECT_NEAR(e.controls.mixSm.value, rise, 1e-4);
    EXPECT_NEAR(e.hissHum.analogAmount.value, rise, 1e-4);
    // The enable glide runs per oversampled sample with 20 ms: 1.5 time constants here.
    EXPECT_NEAR(e.channelEnd.enableSm.value, std::exp(-1.5f), 1e-3);
}

TEST_F(TolvaEngine, RedesignOnlyWhenTheKeyOrTheMidEqMoves) {
    p.tube = 2.0f;
    p.midGain = 3.0f;
    Stereo s(64);
    float* ch[2] = {s.l.data(), s.r.data()};
    const struct {
        const char* what;
        void (*change)(TolvaParams&);
        bool redesigns;
    } cases[] = {
        {"nothing", [](TolvaParams&) {}, false},
        {"tube 2.02", [](TolvaParams& q) { q.tube = 2.02f; }, false},
        {"tube 2.1", [](TolvaParams& q) { q.tube = 2.1f; }, true},
        {"tube 20 vs 10", [](TolvaParams& q) { q.tube = 20.0f; }, true},
        {"midFreq +0.5", [](TolvaParams& q) { q.midFreq += 0.5f; }, false},
        {"midFreq +0.6", [](TolvaParams& q) { q.midFreq += 0.6f; }, true},
        {"midGain +0.01", [](TolvaParams& q) { q.midGain += 0.01f; }, false},
        {"midGain +0.02", [](TolvaParams& q) { q.midGain += 0.02f; }, true},
        {"highTune 4.204", [](TolvaParams& q) { q.highTune = 4.204f; }, false},
        {"highTune 4.21", [](TolvaParams& q) { q.highTune = 4.21f; }, true},
        {"highColor 0.4", [](TolvaParams& q) { q.highColor = 0.4f; }, false},
        {"highColor 1", [](TolvaParams& q) { q.highColor = 1.0f; }, true},
        {"bassMode", [](TolvaParams& q) { q.bassMode = 0; }, true},
        {"bass knob", [](TolvaParams& q) { q.bass = 6.0f; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TolvaDSP f;
        f.prepare(kRate);
        f.process(ch, ch, 2, 64, p);
        TolvaParams q = p;
        c.change(q);
        f.highBand.highFilter[0].b0 = 12345.0; // any design rewrites it
        f.process(ch, ch, 2, 64, q);
        EXPECT_EQ(f.highBand.highFilter[0].b0 != 12345.0, c.redesigns);
    }
}

TEST_F(TolvaEngine, MonoSkipsTheWidenerAndWritesOneChannel) {
    p.width = 6.0f;
    Stereo s = zk::test::musicLike(kRate, 0.2);
    std::fill(s.r.begin(), s.r.end(), 7.0f);
    s = render(s, 1);
    EXPECT_EQ(e.controls.widthSm.value, 0.0f);
    EXPECT_EQ(e.widener.sideEnv, 0.0f);
    EXPECT_EQ(e.widener.sideWrite, 0);
    for (float v : s.r)
        ASSERT_EQ(v, 7.0f);
    EXPECT_GT(zk::test::rms(s.l), 0.05);
}

TEST_F(TolvaEngine, WidenerLeavesMonoMaterialCentredAndWidensSide) {
    p.width = 6.0f;
    p.autoGain = 0.0f;
    Stereo centred = zk::test::musicLike(kRate, 0.5);
    centred.r = centred.l;
    centred = render(centred, 2);
    EXPECT_EQ(centred.l, centred.r);
    EXPECT_EQ(e.widener.sideEnv, 0.0f);

    const Stereo in = zk::test::musicLike(kRate, 1.0);
    const auto sideShare = [](const Stereo& s) {
        double side = 0.0, mid = 0.0;
        for (size_t i = s.size() / 2; i < s.size(); ++i) {
            side += std::pow(0.5 * (s.l[i] - s.r[i]), 2.0);
            mid += std::pow(0.5 * (s.l[i] + s.r[i]), 2.0);
        }
        return side / mid;
    };
    TolvaParams narrow = p;
    narrow.width = 0.0f;
    TolvaParams off = p;
    off.widthOn = 0.0f;
    const double wide = sideShare(renderFresh(in, p));
    const double plain = sideShare(renderFresh(in, narrow));
    EXPECT_GT(wide, 4.0 * plain);
    EXPECT_EQ(renderFresh(in, off).l, renderFresh(in, narrow).l);
}

TEST_F(TolvaEngine, DisabledChannelStagePassesTheSignal) {
    const Stereo in = zk::test::musicLike(kRate, 1.0);
    p.enabled = 0.0f;
    // The loudness measurement and the widener's envelopes would remember the first 20 ms for
    // seconds; keep them out of the output.
    p.autoGain = 0.0f;
    p.width = 0.0f;
    p.tube = 5.0f;
    TolvaParams loud = p;
    loud.bass = loud.high = 6.0f;
    const Stereo a = renderFresh(in, p);
    const Stereo b = renderFresh(in, loud);
    // After the 20 ms glide the bass and high bands no longer reach the output (the 3 Hz DC
    // blocker still remembers the first 20 ms for a while).
    double maxDiff = 0.0;
    for (size_t i = 40000; i < in.size(); ++i)
        maxDiff = std::max(maxDiff, static_cast<double>(std::fabs(a.l[i] - b.l[i])));
    EXPECT_LT(maxDiff, 1e-6);
}

// With mix 0 the output is the dry signal through the resampler and the DC blocker, scaled
// by the output gain G.
TEST_F(TolvaEngine, MixZeroGivesTheResampledDry) {
    const Stereo in = zk::test::musicLike(kRate, 0.3);
    for (float trim : {0.0f, -6.0f}) {
        TolvaParams q = p;
        q.bass = q.high = q.width = 6.0f;
        q.tube = 10.0f;
        q.mix = 0.0f;
        q.autoGain = 0.0f;
        q.outputGain = trim;
        const Stereo out = renderFresh(in, q);
        const float G = std::pow(10.0f, 0.05f * trim);
        zk::HalfBandOversampler os[2];
        zk::DcBlocker dc[2];
        const float* src[2] = {in.l.data(), in.r.data()};
        const float* got[2] = {out.l.data(), out.r.data()};
        for (int c = 0; c < 2; ++c) {
            dc[c].r = 1.0f - 18.849556f / kRate;
            for (size_t i = 0; i < in.size(); ++i) {
                float a, b;
                os[c].upsample(src[c][i], a, b);
                const float y = os[c].downsample(a * G, b * G);
                const float v = dc[c].r * dc[c].y1 + (y - dc[c].x1);
                dc[c].x1 = y;
                dc[c].y1 = v;
                ASSERT_EQ(got[c][i], v) << "trim " << trim << " channel " << c << " at " << i;
            }
        }
    }
}

TEST_F(TolvaEngine, AnalogLayerAddsFaintHissAndHum) {
    p.analogNoise = 1.0f;
    const auto noiseFloor = [&](float high, double& hum50, double& hum150) {
        TolvaParams q = p;
        q.high = high;
        TolvaDSP f;
        f.prepare(kRate);
        Stereo s(static_cast<size_t>(2.5 * kRate));
        zk::test::runEngine(f, s, 2, q);
        hum50 = zk::test::toneAmplitude(s.l, 50.0, kRate, 24000);
        hum150 = zk::test::toneAmplitude(s.l, 150.0, kRate, 24000);
        return zk::test::rms(s.l, 24000);
    };
    double hum50 = 0, hum150 = 0, ignore = 0;
    const double quiet = noiseFloor(0.0f, hum50, hum150);
    const double bright = noiseFloor(6.0f, ignore, ignore);
    EXPECT_GT(quiet, 1e-7);
    EXPECT_LT(quiet, 1e-5); // below -100 dBFS
    EXPECT_GT(bright, 1.5 * quiet);
    // Hum at 50 and 150 Hz, below -120 dB.
    EXPECT_NEAR(hum50, 3.4e-7, 0.8e-7);
    EXPECT_NEAR(hum150, 6.3e-7, 1.5e-7);
    EXPECT_LT(std::max(hum50, hum150), 1e-6);
}

TEST_F(TolvaEngine, AnalogLayerFadesAndThenStops) {
    p.analogNoise = 1.0f;
    Stereo s(static_cast<size_t>(0.5 * kRate));
    s = render(s);
    EXPECT_GT(e.hissHum.analogAmount.value, 0.99f);
    p.analogNoise = 0.0f;
    Stereo fade(static_cast<size_t>(0.25 * kRate));
    fade = render(fade);
    EXPECT_GT(e.hissHum.analogAmount.value, 0.0001f); // still gliding after 0.25 s
    EXPECT_GT(zk::test::rms(fade.l, fade.size() - 256), 0.0);
    Stereo tail(static_cast<size_t>(0.1 * kRate));
    tail = render(tail);
    EXPECT_LE(e.hissHum.analogAmount.value, 0.0001f);
    const auto noise = e.hissHum.noiseState;
    const double phase = e.hissHum.humPhase;
    tail = render(tail);
    EXPECT_EQ(e.hissHum.noiseState, noise);
    EXPECT_EQ(e.hissHum.humPhase, phase);
}

TEST_F(TolvaEngine, LoudnessHoldsBelowTheGateAndMatchesAbove) {
    p.bass = p.high = 6.0f;
    p.tube = 10.0f;
    // A dry signal around -70 dB never opens the gate.
    Stereo quiet = tones({{1000.0, -70.0}}, 0.5);
    quiet = render(quiet);
    EXPECT_EQ(e.loudness.wetPower, 0.0);
    EXPECT_EQ(e.loudness.loudnessDelta, 0.0f);

    // Above it, the processed signal comes out about as loud as the dry one.
    const Stereo in = zk::test::musicLike(kRate, 4.0);
    const Stereo matched = renderFresh(in, p);
    TolvaParams off = p;
    off.autoGain = 0.0f;
    const Stereo raw = renderFresh(in, off);
    const size_t from = in.size() / 2;
    const double dry = zk::test::rms(in.l, from);
    EXPECT_NEAR(20.0 * std::log10(zk::test::rms(matched.l, from) / dry), 0.0, 2.0);
    EXPECT_GT(20.0 * std::log10(zk::test::rms(raw.l, from) / dry), 4.0);

    // Once the dry level falls under the gate the measurement holds.
    TolvaDSP f;
    f.prepare(kRate);
    Stereo loudThenQuiet = zk::test::musicLike(kRate, 2.0);
    zk::test::runEngine(f, loudThenQuiet, 2, p);
    Stereo silence(static_cast<size_t>(2.0f * kRate)); // dry level releases under the gate
    zk::test::runEngine(f, silence, 2, p);
    ASSERT_LT(f.loudness.dryLevel, 0.00316f);
    const float held = f.loudness.loudnessDelta;
    const double heldWet = f.loudness.wetPower;
    EXPECT_NE(held, 0.0f);
    Stereo more(static_cast<size_t>(kRate));
    zk::test::runEngine(f, more, 2, p);
    EXPECT_EQ(f.loudness.loudnessDelta, held);
    EXPECT_EQ(f.loudness.wetPower, heldWet);
}

TEST(TolvaEngineLifecycle, UnpreparedEngineWritesSilence) {
    TolvaDSP e;
    Stereo s = zk::test::musicLike(kRate, 0.01);
    zk::test::runEngine(e, s, 2, TolvaParams{});
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_TRUE(s.l[i] == 0.0f && s.r[i] == 0.0f) << i;
}

TEST_F(TolvaEngine, InPlaceEqualsOutOfPlace) {
    p.bass = p.high = p.width = 4.0f;
    p.tube = 6.0f;
    p.analogNoise = 1.0f;
    const Stereo in = zk::test::musicLike(kRate, 0.2);
    const Stereo inPlace = renderFresh(in, p);
    TolvaDSP f;
    f.prepare(kRate);
    Stereo out(in.size());
    for (size_t f0 = 0; f0 < in.size(); f0 += 256) {
        const int n = static_cast<int>(std::min<size_t>(256, in.size() - f0));
        const float* src[2] = {in.l.data() + f0, in.r.data() + f0};
        float* dst[2] = {out.l.data() + f0, out.r.data() + f0};
        f.process(src, dst, 2, n, p);
    }
    EXPECT_EQ(out.l, inPlace.l);
    EXPECT_EQ(out.r, inPlace.r);
}

// All settings at maximum, hot input, low host rates (where the 28 kHz and 9 kHz corners
// had to be limited): the output stays finite and bounded.
TEST(TolvaEngineRates, AllSettingsAtMaximumStayFiniteAndBounded) {
    for (float rate : {8000.0f, 11025.0f, 22050.0f, 44100.0f, 768000.0f}) {
        for (float autoGain : {1.0f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, autoGain " << autoGain);
            TolvaParams p;
            p.bass = p.high = p.width = 6.0f;
            p.tube = 10.0f;
            p.sensitivity = 6.0f;
            p.highTune = 8.0f;
            p.highColor = 100.0f;
            p.midGain = 9.0f;
            p.midFreq = 1000.0f;
            p.autoGain = autoGain;
            p.outputGain = 12.0f;
            TolvaDSP e;
            e.prepare(rate);
            Stereo s = zk::test::musicLike(rate, 1.0);
            zk::test::Lcg noise{3};
            for (size_t i = 0; i < s.size(); ++i) {
                // Full-scale noise bursts on top, one channel inverted half the time.
                const float burst = (i / 2000) % 2 ? noise.next() : 0.0f;
                s.l[i] = std::clamp(s.l[i] * 2.0f + burst, -1.0f, 1.0f);
                s.r[i] = std::clamp(s.r[i] * 2.0f - burst, -1.0f, 1.0f);
            }
            zk::test::runEngine(e, s, 2, p);
            float peak = 0.0f;
            for (size_t i = 0; i < s.size(); ++i) {
                ASSERT_TRUE(std::isfinite(s.l[i]) && std::isfinite(s.r[i])) << i;
                peak = std::max({peak, std::fabs(s.l[i]), std::fabs(s.r[i])});
            }
            // Saturator, +7.6 dB air and +12 dB trim allow about +29 dB at most.
            EXPECT_LT(peak, 40.0f);
            EXPECT_GT(peak, 0.1f);
        }
    }
}

// NaN, infinite or absurdly large input (its power overflows) breaks the envelopes and loudness
// measurements; the block that does it must come out non-finite (so that the wrapper silences it
// and clears), not as finite output with a gate stuck shut or +40 dB of compensation. The side
// delay reads stay inside the line meanwhile, and a clear recovers.
TEST_F(TolvaEngine, BrokenStateShowsInItsBlockAndClearRecovers) {
    p.width = 6.0f;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), 3.0e38f, 1.0e20f}) {
        SCOPED_TRACE(bad);
        Stereo s = zk::test::musicLike(kRate, 0.1);
        s.l[300] = bad;
        s = render(s);
        EXPECT_FALSE(e.stateFinite());
        for (size_t i = 256; i < s.size(); ++i)
            ASSERT_FALSE(std::isfinite(s.l[i]) && std::isfinite(s.r[i])) << i;
        for (size_t i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(s.l[i])) << i;
        e.clearState();
        Stereo again = zk::test::musicLike(kRate, 0.1);
        again = render(again);
        EXPECT_TRUE(e.stateFinite());
        for (float v : again.l)
            ASSERT_TRUE(std::isfinite(v));
    }
}

} // namespace
