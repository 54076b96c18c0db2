/*
 * Pins down how the filter settings of the engine are worked out, without running audio through
 * it. The first tests call the high-band table lookup directly and check interpolation, table
 * entries and clamping. The others share a fixture holding an engine and a parameter set: a test
 * changes the parameters, calls design, then reads the coefficients back and asks sectionDb for
 * the gain in dB at chosen frequencies. Those frequencies are judged against twice the host rate,
 * so 48 kHz outside means 96 kHz in the expectations. Prepare has to come before design, because
 * the coefficients depend on that rate.
 */
#include "dsp/TolvaDSPDesign.h"
#include "TolvaDSPTestUtil.h"
#include "dsp/TolvaDSP.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zk::BiquadCoeffs;
using zk::TolvaDSP;
using zk::TolvaParams;
using zk::test::sectionDb;

TEST(TolvaHighBand, InterpolatesBetweenRowsOnLogTune) {
    // highTune 4.2 lies 27 % of the way from the 3.3 row to the 8 row (log axis).
    const zk::HighBandCell cell = zk::locateHighBand(4.2f, 0.0f);
    // The weight is ln(4.2 / 3.3) / ln(8 / 3.3) = 0.2412 / 0.8855 = 0.2723. A linear axis would
    // give 0.19, well outside the tolerance.
    EXPECT_EQ(cell.row, 1);
    EXPECT_NEAR(cell.rowWeight, 0.2723, 1e-3);
    EXPECT_EQ(cell.column, 0);
    EXPECT_EQ(cell.columnWeight, 0.0);

    const zk::HighBandShape s = zk::interpolateHighBand(4.2f, 0.0f);
    EXPECT_NEAR(s.freq, 4110.0, 10.0);
    EXPECT_NEAR(s.q, 0.538, 0.003);
    EXPECT_NEAR(s.gain, 1.87, 0.005);
    // Frequency and gain move on their logarithms, Q linearly.
    EXPECT_NEAR(std::log(s.freq), 0.7277 * std::log(3430.0) + 0.2723 * std::log(6668.0), 2e-4);
    // The sum is 0.3988 + 0.1397 = 0.5385. Mixing the logarithms instead would give 0.5382, so the
    // tolerance of 1e-4 is tight enough to tell the two rules apart.
    EXPECT_NEAR(s.q, 0.7277 * 0.548 + 0.2723 * 0.513, 1e-4);
}

// Tune 8 and colour 100 lie on the last row and column, so this also covers the cells where no
// further entry exists to interpolate towards.
TEST(TolvaHighBand, BreakpointsReproduceTheTable) {
    const float tunes[] = {1.0f, 3.3f, 8.0f};
    const float colors[] = {0.0f, 50.0f, 100.0f};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << "tune " << tunes[r] << " color " << colors[c]);
            const zk::HighBandShape s = zk::interpolateHighBand(tunes[r], colors[c]);
            const zk::HighBandShape& e = zk::kHi[r][c];
            // 3.3 is not exact in single precision; everything else lands on the entry.
            EXPECT_NEAR(s.freq, e.freq, e.freq * 1e-7);
            EXPECT_NEAR(s.q, e.q, 1e-7);
            EXPECT_NEAR(s.gain, e.gain, e.gain * 1e-7);
        }
    }
}

TEST(TolvaHighBand, OutOfRangeSettingsClampToTheTableEdges) {
    const struct {
        float tune, color, asTune, asColor;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 0.0f}, {-5.0f, -20.0f, 1.0f, 0.0f},      {20.0f, 250.0f, 8.0f, 100.0f},
        {NAN, NAN, 1.0f, 0.0f},   {8.0f, 99.9999f, 8.0f, 99.9999f},
    };
    // Both sides go through the same lookup, so they must agree exactly. NaN has to act as the
    // lowest setting; if it leaked into the result the comparison would fail, since NaN is not
    // equal to itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tune << ", " << c.color);
        const zk::HighBandShape a = zk::interpolateHighBand(c.tune, c.color);
        const zk::HighBandShape b = zk::interpolateHighBand(c.asTune, c.asColor);
        EXPECT_EQ(a.freq, b.freq);
        EXPECT_EQ(a.q, b.q);
        EXPECT_EQ(a.gain, b.gain);
    }
}

// GoogleTest builds a new fixture for each test, so engine and parameters start from their
// defaults. Inside one test they carry over from one design call to the next.
class TolvaDesign : public testing::Test {
protected:
    void SetUp() override { e.prepare(48000.0f); }
    TolvaDSP e;
    TolvaParams p;
};

TEST_F(TolvaDesign, LiteSettingsGiveTheDocumentedSections) {
    e.design(p); // the defaults are the Lite edition's fixed settings with knobs at 0
    const double fs = 96000.0;
    // Cookbook high-pass: |H| = Q at the corner, unity at Nyquist.
    const zk::HighBandShape hb = zk::interpolateHighBand(4.2f, 0.0f);
    const BiquadCoeffs high = e.highBand.highFilter[0].coeffs();
    // With Q near 0.538 the corner sits at about -5.4 dB, not at the usual -3 dB.
    EXPECT_NEAR(sectionDb(high, hb.freq, fs), 20.0 * std::log10(hb.q), 1e-9);
    EXPECT_NEAR(sectionDb(high, fs / 2, fs), 0.0, 1e-9);
    // The numerator b0 * (1, -2, 1) puts two zeros at DC, so a constant input is blocked
    // completely. Doubling is exact in binary, which allows plain equality here.
    EXPECT_EQ(high.b0, high.b2);
    EXPECT_EQ(high.b1, -2.0 * high.b0);
    EXPECT_FLOAT_EQ(e.highBand.highGain, static_cast<float>(hb.gain));

    // Band-pass bass voicing: unity peak at 59.7 Hz, falling on both sides (the match point
    // itself is held at 0.002 of the rate, so the peak is near, not exactly, 0 dB).
    const BiquadCoeffs bass = e.bassBand.bassFilter[1].coeffs();
    // The peak is checked on the second filter of the pair, while the high band above was read
    // from the first.
    EXPECT_NEAR(sectionDb(bass, 59.7, fs), 0.0, 1e-3);
    EXPECT_LT(sectionDb(bass, 20.0, fs), -6.0);
    EXPECT_LT(sectionDb(bass, 300.0, fs), -10.0);
    EXPECT_FLOAT_EQ(e.bassBand.bassGain, 5.29f);

    // Mid EQ and air shelf off.
    for (int c = 0; c < 2; ++c) {
        // A section with b0 = 1 and the other coefficients 0 passes its input unchanged; that is
        // how a band that is off appears here.
        EXPECT_EQ(e.mid.midEq[c].coeffs().b0, 1.0);
        EXPECT_EQ(e.mid.midEq[c].coeffs().a1, 0.0);
        EXPECT_EQ(e.tube.airShelf[c].coeffs().b0, 1.0);
        EXPECT_EQ(e.tube.airShelf[c].coeffs().b1, 0.0);
    }
}

TEST_F(TolvaDesign, HighCornerStaysBelowTheLimitAtLowRates) {
    // At 8 kHz (16 kHz inside) a 4.1 kHz corner is still fine; 11.7 kHz must be limited to
    // 0.42 of the oversampled rate.
    e.prepare(8000.0f);
    // These settings select the table's last entry, whose 11.7 kHz corner lies above the 8 kHz
    // Nyquist frequency of the 16 kHz inner rate.
    p.highTune = 8.0f;
    p.highColor = 100.0f;
    e.design(p);
    const BiquadCoeffs high = e.highBand.highFilter[0].coeffs();
    const double fH = 0.42 * 16000.0;
    // The limit is 0.42 * 16000 = 6720 Hz. The gain there is still Q = 1.164, about +1.3 dB, so
    // limiting moves the corner but leaves the quality alone.
    EXPECT_NEAR(sectionDb(high, fH, 16000.0), 20.0 * std::log10(1.164), 1e-9);
    // a2 is the product of the two poles, so a magnitude of 1 or more would mean an unstable
    // filter.
    EXPECT_LT(std::fabs(high.a2), 1.0);
}

TEST_F(TolvaDesign, BassModeZeroIsA294HzLowPass) {
    p.bassMode = 0;
    e.design(p);
    const BiquadCoeffs bass = e.bassBand.bassFilter[0].coeffs();
    EXPECT_NEAR(sectionDb(bass, 0.0, 96000.0), 0.0, 1e-9);
    // Quality 0.47 at the corner.
    EXPECT_NEAR(sectionDb(bass, 294.0, 96000.0), 20.0 * std::log10(0.47), 1e-6);
    // The make-up gain belongs to the mode: 4.51 here against 5.29 for the band-pass voicing of
    // the default settings.
    EXPECT_FLOAT_EQ(e.bassBand.bassGain, 4.51f);
}

TEST_F(TolvaDesign, MidEqPeaksByItsGainAtItsFrequency) {
    // atFreq is where the peak must appear after limiting: 100 Hz is raised to 300 and 5000 Hz
    // lowered to 1000. The gain of 20 dB is held at 9, and 0.02 dB is small but still counts as
    // on.
    const struct {
        float freq, gain, atFreq;
    } cases[] = {
        {400.0f, 6.0f, 400.0f}, {1000.0f, -9.0f, 1000.0f}, {400.0f, 0.02f, 400.0f},
        {100.0f, 3.0f, 300.0f}, {5000.0f, 3.0f, 1000.0f},  {500.0f, 20.0f, 500.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freq << " Hz " << c.gain << " dB");
        p.midFreq = c.freq;
        p.midGain = c.gain;
        e.design(p);
        const double want = std::min(9.0, std::max(-9.0, static_cast<double>(c.gain)));
        EXPECT_NEAR(sectionDb(e.mid.midEq[0].coeffs(), c.atFreq, 96000.0), want, 1e-6);
        EXPECT_NEAR(sectionDb(e.mid.midEq[1].coeffs(), 0.0, 96000.0), 0.0, 1e-9);
    }
    // Gains below 0.01 dB in magnitude, and NaN, switch the band off. The loop above left an
    // active section behind, so design has to overwrite it with the pass-through and not merely
    // skip it.
    for (float off : {0.0f, 0.0099f, -0.0099f, NAN}) {
        p.midGain = off;
        e.design(p);
        EXPECT_EQ(e.mid.midEq[0].coeffs().b0, 1.0) << off;
        EXPECT_EQ(e.mid.midEq[0].coeffs().a1, 0.0) << off;
    }
}

TEST_F(TolvaDesign, AirShelfLiftsTheTopWithTube) {
    p.tube = 0.04f; // g = 0.004: off
    e.design(p);
    EXPECT_EQ(e.tube.airShelf[0].coeffs().b0, 1.0);
    EXPECT_EQ(e.tube.airShelf[0].coeffs().a2, 0.0);

    for (float tube : {10.0f, 5.0f, 25.0f}) {
        p.tube = tube;
        e.design(p);
        // The lift is 0.76 dB per unit of tube up to 10: 3.8 dB at 5, 7.6 dB at 10, and 7.6 dB
        // again at 25.
        const double lift = 7.6 * std::min(tube, 10.0f) * 0.1;
        const BiquadCoeffs air = e.tube.airShelf[1].coeffs();
        EXPECT_NEAR(sectionDb(air, 0.0, 96000.0), 0.0, 1e-9);
        EXPECT_NEAR(sectionDb(air, 8000.0, 96000.0), lift / 2.0, 1e-6); // half way at 8 kHz
        // At Nyquist the section equals its analog shelf, which is within 0.1 dB of the lift.
        const double A = std::pow(10.0, 7.6 * std::min(tube, 10.0f) * 0.1 / 40.0);
        // w1 is 2 pi * 8000, the half-way frequency in radians per second, and W is the Nyquist
        // frequency in the same unit. For large s the expression below tends to A squared, which
        // is the full lift in dB; at s = 0 it is 1.
        const double w1 = 50265.4824574367, W = 2.0 * std::numbers::pi * 48000.0;
        const std::complex<double> s(0.0, W);
        const std::complex<double> h =
            (A * A * s * s + A * std::sqrt(A) * w1 / 0.6 * s + A * w1 * w1) /
            (s * s + std::sqrt(A) * w1 / 0.6 * s + A * w1 * w1);
        EXPECT_NEAR(sectionDb(air, 48000.0, 96000.0), 20.0 * std::log10(std::abs(h)), 1e-6);
        EXPECT_NEAR(sectionDb(air, 48000.0, 96000.0), lift, 0.1);
    }
}

TEST_F(TolvaDesign, DesignKeepsEveryStateWord) {
    for (int c = 0; c < 2; ++c) {
        for (zk::Biquad* b : {&e.mid.midEq[c], &e.bassBand.bassFilter[c], &e.highBand.highFilter[c],
                              &e.tube.airShelf[c]}) {
            // The first word differs per channel, 0.25 and 1.25, so state swapped between channels
            // would show up too.
            b->s1 = 0.25 + c;
            b->s2 = -0.5;
        }
    }
    // Mid gain and tube leave their off positions, so those two sections receive new coefficients
    // while their state must stay put. Clearing it would cause a jump in the sound on a knob
    // change.
    p.midGain = 3.0f;
    p.tube = 7.0f;
    e.design(p);
    for (int c = 0; c < 2; ++c) {
        for (zk::Biquad* b : {&e.mid.midEq[c], &e.bassBand.bassFilter[c], &e.highBand.highFilter[c],
                              &e.tube.airShelf[c]}) {
            EXPECT_EQ(b->s1, 0.25 + c);
            EXPECT_EQ(b->s2, -0.5);
        }
    }
}

} // namespace
