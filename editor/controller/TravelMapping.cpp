// The travel of the continuous controls: value to position 0..1 and back, in single precision.
// Drawing, dragging and scrolling all go through these two.
#include "PanelController.h"

#include <algorithm>
#include <cmath>

namespace zk::ui {
namespace {

bool usesTaper(const Control& c) {
    return c.taper.size() >= 2;
}
bool usesLog(const Control& c) {
    return c.logarithmic && c.minValue > 0;
}

} // namespace

float PanelController::toNorm(const Control& c, float v) {
    if (usesTaper(c)) {
        const std::vector<float>& t = c.taper;
        const size_t n = t.size();
        if (v <= t[0]) return 0.0f;
        for (size_t i = 0; i + 1 < n; ++i)
            if (v <= t[i + 1])
                return (static_cast<float>(i) + (v - t[i]) / std::max(t[i + 1] - t[i], 1e-6f)) /
                       static_cast<float>(n - 1);
        return 1.0f;
    }
    if (usesLog(c)) return std::log(v / c.minValue) / std::log(c.maxValue / c.minValue);
    return (v - c.minValue) / std::max(c.maxValue - c.minValue, 1e-6f);
}

float PanelController::fromNorm(const Control& c, float u) {
    if (usesTaper(c)) {
        const std::vector<float>& t = c.taper;
        const size_t n = t.size();
        const float p = static_cast<float>(n - 1) * u;
        // Callers limit u to 0..1; anything else (NaN included) still picks a real segment.
        const float last = static_cast<float>(n - 2);
        const size_t i = static_cast<size_t>(p > 0 ? std::min(p, last) : 0.0f);
        return t[i] + (p - static_cast<float>(i)) * (t[i + 1] - t[i]);
    }
    if (usesLog(c)) return c.minValue * std::pow(c.maxValue / c.minValue, u);
    return c.minValue + (c.maxValue - c.minValue) * u;
}

} // namespace zk::ui
