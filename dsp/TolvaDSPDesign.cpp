// Parameter-dependent filter design of the engine: mid EQ, bass band, high band, air shelf.

#include "dsp/TolvaDSPDesign.h"
#include "dsp/TolvaDSP.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk {

// Turns the tone settings into filter coefficients and two band gains. A highTune and highColor
// pair is located in the kHi table and blended between four voicings into one corner, quality and
// gain, from which the high-pass is built. The mid EQ, bass band and air shelf start from analog
// prototypes that matchedCoeffs converts at the oversampled rate. The design step needs osRate set
// beforehand and writes its results straight into the engine's stages.
HighBandCell locateHighBand(float highTune, float highColor) noexcept {
    HighBandCell cell;
    // Rows sit at ln 1, ln 3.3 and ln 8, evenly spaced on each side of 3.3.
    const double q = clampSetting(highTune, 1.0f, 8.0f);
    const double x =
        q <= 3.3 ? std::log(q) / 1.19392246847243 : 1.0 + std::log(q / 3.3) / 0.885519073207401;
    // At highTune 8, x is about 2. Capping the row at 1 puts the full weight on row 2 instead, so
    // row + 1 stays inside the three-row table.
    cell.row = std::min(static_cast<int>(x), 1);
    cell.rowWeight = x - cell.row;

    const double u = highColor >= 100.0f
                         ? 2.0
                         : static_cast<double>(clampSetting(highColor, 0.0f, 100.0f)) * 0.02;
    cell.column = static_cast<int>(u) <= 0 ? 0 : 1;
    cell.columnWeight = u - cell.column;
    return cell;
}

HighBandShape interpolateHighBand(float highTune, float highColor) noexcept {
    const HighBandCell c = locateHighBand(highTune, highColor);
    const double t = c.rowWeight;
    const double v = c.columnWeight;
    const HighBandShape& p00 = kHi[c.row][c.column];
    const HighBandShape& p01 = kHi[c.row][c.column + 1];
    const HighBandShape& p10 = kHi[c.row + 1][c.column];
    const HighBandShape& p11 = kHi[c.row + 1][c.column + 1];

    // Blending logarithms gives a geometric mean: highTune 1 with highColor 25 lands halfway
    // between 1603 and 1725 Hz, at about 1662.9 Hz, while the quality is the plain average, 0.494.
    const auto lerp2 = [&](double a00, double a01, double a10, double a11) {
        return (1.0 - t) * ((1.0 - v) * a00 + v * a01) + t * ((1.0 - v) * a10 + v * a11);
    };
    HighBandShape s;
    s.freq = std::exp(
        lerp2(std::log(p00.freq), std::log(p01.freq), std::log(p10.freq), std::log(p11.freq)));
    s.q = lerp2(p00.q, p01.q, p10.q, p11.q);
    s.gain = std::exp(
        lerp2(std::log(p00.gain), std::log(p01.gain), std::log(p10.gain), std::log(p11.gain)));
    return s;
}

void TolvaDSP::design(const TolvaParams& p) noexcept {
    constexpr double pi = std::numbers::pi;
    const double fs = osRate;

    // High band: cookbook second-order high-pass, corner kept below 0.42 of the rate.
    const HighBandShape hb = interpolateHighBand(p.highTune, p.highColor);
    // The largest corner in the table is 11693 Hz, so the cap acts only when the oversampled rate
    // is below about 27.8 kHz.
    const double fH = std::min(0.42 * fs, hb.freq);
    const double w = 2.0 * pi * fH / fs;
    const double alpha = std::sin(w) / (2.0 * hb.q);
    const double a0 = 1.0 + alpha;
    const double cw = std::cos(w);
    const BiquadCoeffs high{(1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0,
                            -2.0 * cw / a0, (1.0 - alpha) / a0};
    highBand.highGain = static_cast<float>(hb.gain);

    const double g = static_cast<double>(clampSetting(p.tube, 0.0f, 10.0f)) * 0.1;
    // The shelf prototype has gain 1 at DC and A * A at the top: tube 10 gives 10^0.38, or 7.6 dB.
    const double A = std::pow(10.0, 7.6 * g / 40.0);

    const double fM = clampSetting(p.midFreq, 300.0f, 1000.0f);
    const bool midOn = std::fabs(p.midGain) >= 0.01f; // a NaN gain leaves the EQ off
    BiquadCoeffs midCoeffs;
    if (midOn) {
        const double Ap =
            std::pow(10.0, static_cast<double>(clampSetting(p.midGain, -9.0f, 9.0f)) / 40.0);
        const double wm = 2.0 * pi * fM;
        midCoeffs =
            matchedCoeffs({1.0, wm * Ap / 0.9, wm * wm, 1.0, wm / (Ap * 0.9), wm * wm}, fs, fM);
    }

    BiquadCoeffs band;
    // Any non-zero mode selects a band-pass around 59.7 Hz, zero a low-pass at 294 Hz. Each has
    // its own gain, so filter and gain must change together.
    if (p.bassMode != 0) {
        band = matchedCoeffs(
            {0.0, 331.95235649435523, 0.0, 1.0, 331.95235649435523, 140704.6333995143}, fs, 59.7);
        bassBand.bassGain = 5.29f;
    } else {
        band = matchedCoeffs(
            {0.0, 0.0, 3412356.5040502395, 1.0, 3930.332936831486, 3412356.5040502395}, fs, 294.0);
        bassBand.bassGain = 4.51f;
    }

    BiquadCoeffs air;
    if (g >= 0.005) {
        constexpr double w1 = 50265.4824574367;
        const double sA = std::sqrt(A);
        air = matchedCoeffs(
            {A * A, A * sA * w1 / 0.6, A * (w1 * w1), 1.0, sA * w1 / 0.6, A * (w1 * w1)}, fs,
            8000.0);
    }

    // Both channels are loaded even for mono: the redesign key does not hold the channel count, so
    // a later switch to stereo may trigger no new design.
    for (int c = 0; c < 2; ++c) {
        highBand.highFilter[c].setCoeffs(high);
        mid.midEq[c].setCoeffs(midCoeffs);
        bassBand.bassFilter[c].setCoeffs(band);
        tube.airShelf[c].setCoeffs(air);
    }
}

} // namespace zk
