/*
 * Computes the coefficients that depend on the settings, all for the oversampled rate. The tune
 * and colour settings pick a point in a 3 by 3 table, which gives the high-pass filter and its
 * gain; the mid, bass and air filters are then designed per channel through matched(). Filter
 * state is not touched, so the design can change between audio blocks.
 */
#include "RefEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zkref {
namespace {

constexpr double kPi = std::numbers::pi;

// {F, Q, G}; rows highTune 1, 3.3, 8; columns highColor 0, 50, 100 %.
constexpr double kTable[3][3][3] = {
    {{1603, 0.599, 1.854}, {1725, 0.389, 2.546}, {3132, 0.128, 11.348}},
    {{3430, 0.548, 1.863}, {4943, 0.299, 4.475}, {10648, 0.296, 13.413}},
    {{6668, 0.513, 1.892}, {10716, 0.47, 4.162}, {11693, 1.164, 3.404}},
};

} // namespace

void Engine::design(const Settings& p) {
    const double fs = osRate;
    const float fM = std::min(std::max(p.midFreq, 300.0f), 1000.0f);

    const float q = std::min(std::max(p.highTune, 1.0f), 8.0f);
    // Row position on a logarithmic scale: highTune 1 gives 0, 3.3 gives 1 and 8 gives 2. The
    // default 4.2 gives about 1.27, so i = 1 and t = 0.27.
    double x = 0.0;
    if (q <= 3.3)
        x = std::log(static_cast<double>(q)) / 1.19392246847243;
    else
        x = 1.0 + std::log(static_cast<double>(q) / 3.3) / 0.885519073207401;
    int i = static_cast<int>(x);
    // At highTune 8, x is 2; capping i at 1 keeps row i + 1 inside the table and makes t = 1.
    i = std::min(i, 1);
    const double t = x - i;
    // Column position: 25 % gives 0.5 (j = 0, v = 0.5), 75 % gives 1.5 (j = 1, v = 0.5) and 100 %
    // gives j = 1, v = 1.
    double u = p.highColor >= 100.0f ? 2.0 : std::max(p.highColor, 0.0f) * 0.02;
    const int j = static_cast<int>(u) <= 0 ? 0 : 1;
    const double v = u - j;
    const double* e00 = kTable[i][j];
    const double* e01 = kTable[i][j + 1];
    const double* e10 = kTable[i + 1][j];
    const double* e11 = kTable[i + 1][j + 1];
    // Along the columns within each row first, then between the two rows.
    const auto bilinear = [&](double a00, double a01, double a10, double a11) {
        return (1.0 - t) * ((1.0 - v) * a00 + v * a01) + t * ((1.0 - v) * a10 + v * a11);
    };
    // Frequency and gain are blended as logarithms, which gives the geometric mean halfway:
    // between 1603 and 1725 Hz that is about 1663 Hz. Q is blended linearly.
    const double F =
        std::exp(bilinear(std::log(e00[0]), std::log(e01[0]), std::log(e10[0]), std::log(e11[0])));
    const double Q = bilinear(e00[1], e01[1], e10[1], e11[1]);
    const double G =
        std::exp(bilinear(std::log(e00[2]), std::log(e01[2]), std::log(e10[2]), std::log(e11[2])));

    // Keeps the corner below the oversampled Nyquist frequency; with this table the cap matters
    // only for osRate under about 27.8 kHz.
    const double fH = std::min(0.42 * static_cast<double>(osRate), F);
    const double w = 2.0 * kPi * fH / fs;
    const double alpha = std::sin(w) / (2.0 * Q);
    const double a0 = 1.0 + alpha;
    for (int c = 0; c < 2; ++c) {
        Section& s = highFilter[c];
        s.b0 = (1.0 + std::cos(w)) / 2.0 / a0;
        s.b2 = s.b0;
        s.b1 = -(1.0 + std::cos(w)) / a0;
        s.a1 = -2.0 * std::cos(w) / a0;
        s.a2 = (1.0 - alpha) / a0;
    }
    highGain = static_cast<float>(G);

    const double g = static_cast<double>(std::min(std::max(p.tube, 0.0f), 10.0f)) * 0.1;
    // The shelf reaches A squared at high frequencies, so full tube (g = 1) gives 7.6 dB, with
    // unity at DC.
    const double A = std::pow(10.0, 7.6 * g / 40.0);

    for (int c = 0; c < 2; ++c) {
        // Nearly zero gain becomes an exact pass-through; leftover state then drains out within
        // two samples.
        if (std::fabs(p.midGain) < 0.01f) {
            midEq[c].identity();
        } else {
            // The peak gain is the ratio of the middle terms, Ap squared, hence the division by
            // 40: 6 dB gives Ap of about 1.41 and a peak of about 2.
            const double Ap = std::pow(
                10.0, static_cast<double>(std::min(std::max(p.midGain, -9.0f), 9.0f)) / 40.0);
            const double wm = 2.0 * kPi * fM;
            matched(midEq[c], Proto{1.0, wm * Ap / 0.9, wm * wm, 1.0, wm / (Ap * 0.9), wm * wm}, fs,
                    fM);
        }
        // Nonzero modes use a band-pass at 59.7 Hz, and mode 0 a low-pass at 294 Hz. Each sets its
        // own make-up gain, so filter and bassGain must change together.
        if (p.bassMode != 0) {
            matched(bassFilter[c],
                    Proto{0.0, 331.95235649435523, 0.0, 1.0, 331.95235649435523, 140704.6333995143},
                    fs, 59.7);
            bassGain = 5.29f;
        } else {
            matched(bassFilter[c],
                    Proto{0.0, 0.0, 3412356.5040502395, 1.0, 3930.332936831486, 3412356.5040502395},
                    fs, 294.0);
            bassGain = 4.51f;
        }
        if (g < 0.005) {
            airShelf[c].identity();
        } else {
            const double w1 = 50265.4824574367;
            const double sa = std::sqrt(A);
            matched(
                airShelf[c],
                Proto{A * A, A * sa * w1 / 0.6, A * (w1 * w1), 1.0, sa * w1 / 0.6, A * (w1 * w1)},
                fs, 8000.0);
        }
    }
}

} // namespace zkref
