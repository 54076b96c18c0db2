#pragma once
// The high band's voicing table and its interpolation: pure functions, apart from the engine.

#include <array>

namespace zk {

// One voicing: corner frequency (Hz), quality and band gain.
struct HighBandShape {
    double freq = 0.0;
    double q = 0.0;
    double gain = 0.0;
};

// Rows: highTune breakpoints 1, 3.3, 8. Columns: highColor breakpoints 0 %, 50 %, 100 %.
inline constexpr std::array<std::array<HighBandShape, 3>, 3> kHi = {{
    {{{1603.0, 0.599, 1.854}, {1725.0, 0.389, 2.546}, {3132.0, 0.128, 11.348}}},
    {{{3430.0, 0.548, 1.863}, {4943.0, 0.299, 4.475}, {10648.0, 0.296, 13.413}}},
    {{{6668.0, 0.513, 1.892}, {10716.0, 0.47, 4.162}, {11693.0, 1.164, 3.404}}},
}};

// Where a (highTune, highColor) pair falls in kHi: lower row and column, and the weights of
// the upper ones.
struct HighBandCell {
    int row = 0;
    double rowWeight = 0.0;
    int column = 0;
    double columnWeight = 0.0;
};

HighBandCell locateHighBand(float highTune, float highColor) noexcept;

// Bilinear over the cell: frequency and gain on their natural logarithms, quality linearly.
HighBandShape interpolateHighBand(float highTune, float highColor) noexcept;

// Clamp whose NaN input gives the lower bound, so that no setting can turn into a NaN index
// or coefficient; for every ordered value it equals min(max(x, lo), hi).
constexpr float clampSetting(float x, float lo, float hi) noexcept {
    return x >= lo ? (x <= hi ? x : hi) : lo;
}

} // namespace zk
