/*
 * Checks what prepare leaves behind: buffer sizes, smoothing coefficients, fixed filters and
 * cleared state. Prepare takes the host rate, and most expectations are worked out from twice that
 * rate, the oversampled one. Coefficients are turned back into seconds or dB, so the tests state
 * the intended behaviour and not raw numbers. The last test runs audio first and then prepares
 * again at another rate, to separate the state that is cleared from the state that must survive.
 */
#include "TolvaDSPTestUtil.h"
#include "dsp/TolvaDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using zk::BiquadCoeffs;
using zk::TolvaDSP;
using zk::test::sectionDb;

TEST(TolvaPrepare, SizesForTheRate) {
    const struct {
        float rate;
        // The delay line holds 30 ms at the oversampled rate plus 4 samples: 0.03 * 96000 + 4 =
        // 2884 at 48 kHz, and 0.03 * 16000 + 4 = 484 at 8 kHz.
        size_t line;
    } cases[] = {{48000.0f, 2884}, {44100.0f, 2650}, {96000.0f, 5764}, {8000.0f, 484}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        TolvaDSP e;
        e.prepare(c.rate);
        EXPECT_EQ(e.osRate, 2.0f * c.rate);
        EXPECT_EQ(e.widener.sideDelay.size(), c.line);
        EXPECT_EQ(e.widener.sideWrite, 0);
        // The phase advance per oversampled sample for a 50 Hz hum; at 48 kHz one cycle takes
        // 96000 / 50 = 1920 samples.
        EXPECT_DOUBLE_EQ(e.hissHum.humStep, 2.0 * std::numbers::pi * 50.0 / (2.0 * c.rate));
        // 18.849556 is 2 pi * 3, which puts the corner near 3 Hz. It is divided by the host rate,
        // not the oversampled one; at 48 kHz r is about 0.99961.
        for (const zk::DcBlocker& d : e.resampling.dcBlock)
            EXPECT_EQ(d.r, 1.0f - 18.849556f / c.rate);
    }
}

TEST(TolvaPrepare, TimeConstantsFollowTheOversampledRate) {
    TolvaDSP e;
    e.prepare(48000.0f);
    const double H = 96000.0;
    // Each smoother coefficient k gives 1 - k = exp(-1 / (tau H)) per oversampled sample; the
    // single-precision 1 - exp(...) is good to a few tenths of a percent for the slow ones.
    const struct {
        float coeff;
        double tau;
    } smoothers[] = {{e.level.envCoeff, 0.01},         {e.level.attackCoeff, 0.005},
                     {e.level.releaseCoeff, 0.15},     {e.widener.sideEnvCoeff, 0.5},
                     {e.channelEnd.enableCoeff, 0.02}, {e.loudness.loudCoeff, 1.2}};
    // Solves 1 - k = exp(-1 / (tau H)) for tau. For 10 ms that is 960 samples and k of about
    // 0.00104; the slower the smoother, the smaller k and the more rounding it suffers in single
    // precision.
    for (const auto& s : smoothers)
        EXPECT_NEAR(-1.0 / std::log(1.0 - s.coeff) / H, s.tau, s.tau * 5e-3) << s.tau;
    // These two coefficients are the decay factor exp(-1 / (tau H)) itself, not 1 minus it, so the
    // logarithm is taken directly.
    EXPECT_NEAR(-1.0 / std::log(e.loudness.levelRelease) / H, 0.3, 0.3e-3);
    EXPECT_NEAR(-1.0 / std::log(e.loudness.gainCoeff) / H, 0.08, 0.08e-3);
    // The control smoother steps once per 32 host samples: 45 steps make 30 ms at 48 kHz.
    EXPECT_NEAR(std::pow(1.0 - e.controls.controlCoeff, 45.0), std::exp(-1.0), 1e-5);
}

TEST(TolvaPrepare, LoudnessWeightingIsTheShelfAndThe38HzHighPass) {
    TolvaDSP e;
    e.prepare(48000.0f);
    for (int c = 0; c < 2; ++c) {
        for (const zk::LoudnessWeighting* w :
             {&e.loudness.dryWeighting[c], &e.loudness.wetWeighting[c]}) {
            const BiquadCoeffs shelf = w->shelf.coeffs();
            EXPECT_NEAR(sectionDb(shelf, 0.0, 96000.0), 0.0, 1e-9);
            // The shelf rises by 4 dB in all and has half of that, 2 dB, at 1681 Hz.
            EXPECT_NEAR(sectionDb(shelf, 1681.0, 96000.0), 2.0, 0.01);
            EXPECT_NEAR(sectionDb(shelf, 48000.0, 96000.0), 4.0, 0.01);
            // -6.02 dB is half amplitude, which a second-order high-pass gives at its corner with
            // a quality of 0.5.
            EXPECT_NEAR(sectionDb(w->highPass.coeffs(), 38.0, 96000.0), -6.02, 0.01);
        }
    }
}

// Every host rate from 8 kHz to 768 kHz: all first-order sections are stable, their corners
// stay below the oversampled Nyquist frequency, low-passes pass DC and stop Nyquist,
// high-passes the reverse; the 13 ms maximum side delay fits the line.
TEST(TolvaPrepare, EveryHostRateGivesStableFirstOrderSections) {
    // 28 kHz and 32 kHz lie on either side of the point where the 28 kHz top cut is limited: 0.45
    // * 56000 = 25200 is below it, 0.45 * 64000 = 28800 above.
    const float rates[] = {8000.0f,   11025.0f,  14000.0f,  16000.0f, 22050.0f, 24000.0f,
                           28000.0f,  32000.0f,  44100.0f,  48000.0f, 88200.0f, 96000.0f,
                           176400.0f, 192000.0f, 384000.0f, 768000.0f};
    for (float rate : rates) {
        SCOPED_TRACE(rate);
        TolvaDSP e;
        e.prepare(rate);
        const double fs = e.osRate;
        const struct {
            const zk::Biquad* b;
            bool lowPass;
            double f;
        } sections[] = {
            {&e.channelEnd.subsonic1[0], false, 17.7}, {&e.channelEnd.subsonic2[1], false, 17.7},
            {&e.channelEnd.topCut[0], true, 28000.0},  {&e.channelEnd.topCut[1], true, 28000.0},
            {&e.hissHum.noiseLowPass[0], true, 900.0}, {&e.hissHum.noiseHighPass[1], false, 200.0},
            {&e.widener.sideHighPass, false, 200.0},   {&e.widener.sideLowPass, true, 9000.0}};
        for (const auto& s : sections) {
            const BiquadCoeffs c = s.b->coeffs();
            // Stops here on a NaN or infinite coefficient, because the response figures below
            // would then say nothing useful.
            ASSERT_TRUE(std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.a1));
            EXPECT_LT(std::fabs(c.a1), 1.0) << s.f; // the pole -a1 lies inside the unit circle
            // Mirrors the limit used in the design. At 8 kHz it is 0.45 * 16000 = 7200 Hz, which
            // lowers the 9 kHz side low-pass as well as the top cut.
            const double corner = std::min(s.f, 0.45 * fs);
            // |H| = -3 dB at the (possibly limited) corner, which lies below Nyquist.
            EXPECT_NEAR(sectionDb(c, corner, fs), -3.0103, 1e-6) << s.f;
            EXPECT_LT(corner, 0.5 * fs);
            if (s.lowPass) {
                EXPECT_NEAR(sectionDb(c, 0.0, fs), 0.0, 1e-9);
                EXPECT_LT(sectionDb(c, 0.5 * fs, fs), -100.0);
            } else {
                EXPECT_NEAR(sectionDb(c, 0.5 * fs, fs), 0.0, 1e-9);
            }
        }
        // At 48 kHz this is 0.013 * 96000 + 2 = 1250 samples in a line of 2884.
        EXPECT_LT(0.013 * fs + 2.0, static_cast<double>(e.widener.sideDelay.size()));
        // r is about 0.9976 at 8 kHz and 0.999975 at 768 kHz. Reaching 1 would put the pole on the
        // unit circle, and an offset would no longer die away.
        EXPECT_GT(e.resampling.dcBlock[0].r, 0.99f);
        EXPECT_LT(e.resampling.dcBlock[0].r, 1.0f);
    }
}

TEST(TolvaPrepare, ClearsSignalStateButKeepsNoiseAndMidMemory) {
    TolvaDSP e;
    e.prepare(48000.0f);
    zk::TolvaParams p;
    // Turning the knobs up drives the bands and the tube stage, so there is real signal state for
    // the second prepare to clear.
    p.bass = p.high = p.width = 6.0f;
    p.tube = 10.0f;
    zk::test::Stereo s = zk::test::musicLike(48000.0f, 0.2);
    zk::test::runEngine(e, s, 2, p);
    const auto noise = e.hissHum.noiseState;
    // Without this check, a prepare that reset the generator could pass the comparison below
    // unnoticed.
    ASSERT_NE(noise[0], 0x9e3779b9u); // the hiss ran
    // Values planted by hand after the run, so that finding them later proves prepare left them
    // alone.
    e.designMemo.lastMidGain = 3.0f;
    e.designMemo.lastMidFreq = 500.0f;

    e.prepare(44100.0f);
    EXPECT_EQ(e.hissHum.noiseState, noise);
    EXPECT_EQ(e.designMemo.lastMidGain, 3.0f);
    EXPECT_EQ(e.designMemo.lastMidFreq, 500.0f);
    // The key returns to -1 although the gain and frequency beside it are kept; coefficients
    // designed for 48 kHz do not fit 44.1 kHz.
    EXPECT_EQ(e.designMemo.designKey, -1);
    EXPECT_FALSE(e.controls.controlsPrimed);
    // The enable smoother restarts at 1, fully on, whereas the analog amount restarts at 0.
    EXPECT_EQ(e.channelEnd.enableSm.value, 1.0f);
    EXPECT_EQ(e.hissHum.analogAmount.value, 0.0f);
    EXPECT_EQ(e.hissHum.humPhase, 0.0);
    EXPECT_EQ(e.widener.sideWrite, 0);
    for (float v : e.widener.sideDelay)
        ASSERT_EQ(v, 0.0f);
    for (float v : {e.level.levelEnv, e.level.detector, e.widener.sideEnv, e.widener.midEnv,
                    e.loudness.dryLevel, e.loudness.loudnessDelta, e.loudness.gainState,
                    e.resampling.dcBlock[0].x1, e.resampling.dcBlock[1].y1})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(e.loudness.wetPower, 0.0);
    EXPECT_EQ(e.loudness.dryPower, 0.0);
    for (int c = 0; c < 2; ++c) {
        // The list takes the shelf from the dry weighting and the high-pass from the wet one, as a
        // sample of both.
        for (const zk::Biquad* b :
             {&e.mid.midEq[c], &e.bassBand.bassFilter[c], &e.highBand.highFilter[c],
              &e.tube.airShelf[c], &e.channelEnd.subsonic1[c], &e.channelEnd.subsonic2[c],
              &e.channelEnd.topCut[c], &e.hissHum.noiseLowPass[c], &e.hissHum.noiseHighPass[c],
              &e.loudness.dryWeighting[c].shelf, &e.loudness.wetWeighting[c].highPass}) {
            EXPECT_EQ(b->s1, 0.0);
            EXPECT_EQ(b->s2, 0.0);
        }
        EXPECT_EQ(e.resampling.oversampler[c].heldOdd, 0.0f);
        EXPECT_EQ(e.resampling.oversampler[c].upA[5].yMem, 0.0f);
    }
    EXPECT_EQ(e.widener.sideLowPass.s1, 0.0);
}

} // namespace
