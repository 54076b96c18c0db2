#include "PointerInput.h"

#include <algorithm>
#include <cmath>

namespace zk::x11 {

int ClickCounter::press(uint32_t timeMs, double x, double y) {
    const uint32_t gap = timeMs - lastTime_; // modular: correct across the wrap
    const bool series =
        count_ > 0 && gap <= kIntervalMs && std::hypot(x - firstX_, y - firstY_) <= kDistance;
    if (series) {
        ++count_;
    } else {
        count_ = 1;
        firstX_ = x;
        firstY_ = y;
    }
    lastTime_ = timeMs;
    return count_;
}

void SmoothScroll::setAxes(int device, std::vector<Axis> axes) {
    forgetDevice(device);
    for (const Axis& a : axes)
        entries_.push_back({device, a});
}

bool SmoothScroll::knows(int device) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [device](const Entry& e) { return e.device == device; });
}

void SmoothScroll::forgetDevice(int device) {
    std::erase_if(entries_, [device](const Entry& e) { return e.device == device; });
}

void SmoothScroll::resetPositions() {
    for (Entry& e : entries_)
        e.hasLast = false;
}

double SmoothScroll::motion(int device, int valuator, double value) {
    for (Entry& e : entries_) {
        if (e.device != device || e.axis.number != valuator) continue;
        const bool had = e.hasLast;
        const double moved = value - e.last;
        e.last = value;
        e.hasLast = true;
        if (!had || !e.axis.vertical || e.axis.increment == 0 || !std::isfinite(moved)) return 0;
        // Valuators grow downward; the controller raises a value for positive deltas.
        const double scrollingDeltaY = -moved / e.axis.increment * kUnitsPerNotch;
        return scrollingDeltaY * kPreciseFactor;
    }
    return 0;
}

} // namespace zk::x11
