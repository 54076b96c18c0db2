// Hit testing and the pointer gestures: clicks, drags, releases, the scroll wheel and the resize
// grip. Every edit goes through `set`; all but scrolling are framed by begin/end gestures.
#include "PanelController.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace zk::ui {
namespace {

constexpr double kGripSize = 18;     // the grip square in the bottom-right corner
constexpr double kMaxScale = 2.0;    // largest scale the grip reaches
constexpr double kScaleStep = 0.004; // smaller scale changes are not applied
constexpr double kDragRange = 180;   // points of vertical drag over the whole travel
constexpr double kFineDragRange = 1600;
constexpr double kScrollRange = 150; // wheel lines over the whole travel
constexpr double kFineScrollRange = 1500;

// Centre of entry k of a radio row.
CGPoint radioEntry(const Control& c, int k) {
    const double s = c.sizeFactor();
    const int n = c.labelCount();
    const double pitch = c.vertical ? 24 * s : 34 * c.spacing * s;
    const double offset = (k - (n - 1) / 2.0) * pitch;
    return c.vertical ? CGPoint{c.center.x, c.center.y + offset}
                      : CGPoint{c.center.x + offset, c.center.y};
}

bool inHitArea(const Control& c, CGPoint p) {
    const double dx = p.x - c.center.x, dy = p.y - c.center.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double s = c.sizeFactor();
    switch (c.type) {
    case Control::Knob:
    case Control::SteppedKnob:
        return c.innerRadius <= d && d <= c.radius + 6;
    case Control::Toggle:
        return std::fabs(dx) <= 20 * s && std::fabs(dy) <= 36 * s;
    case Control::LedButton:
        return std::fabs(dx) <= 20 * s && dy >= -13 * s && dy <= 26 * s;
    case Control::Selector:
        return d <= c.radius + 22 && dy <= c.radius + 4;
    case Control::RadioRow: {
        const int n = c.labelCount();
        for (int k = 0; k < n; ++k) {
            const CGPoint e = radioEntry(c, k);
            if (std::fabs(p.x - e.x) <= 15 * s * c.spacing && std::fabs(p.y - e.y) <= 11 * s)
                return true;
        }
        return false;
    }
    case Control::TrimPot:
        return d <= c.radius + 8;
    default:
        return false;
    }
}

double clamp01(double u) {
    return u > 0 ? std::min(u, 1.0) : 0.0; // NaN gives 0
}

} // namespace

int PanelController::hit(CGPoint p) const {
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        if (shown(c) && !locked(c) && inHitArea(c, p)) return static_cast<int>(i);
    }
    return -1;
}

void PanelController::mouseDown(CGPoint v, int clickCount, bool shift) {
    const CGPoint p = panelPoint(v);

    for (auto it = hotSpots.rbegin(); it != hotSpots.rend(); ++it)
        if (CGRectContainsPoint(it->rect, p) && (!it->enabled || it->enabled(*this))) {
            // A copy: the action may change the hot spots.
            if (const auto action = it->action) action(*this, p);
            return;
        }

    if (onMouse && onMouse(*this, p, 0, clickCount, shift)) {
        mouseCaptured = true;
        return;
    }

    if (p.x > size.width - kGripSize && p.y > fullHeight() - kGripSize) {
        if (clickCount < 2) {
            gripDragging = true;
            gripStart = v;
            gripStartScale = scale;
        } else {
            const double target = std::max(minScale, 1.0);
            if (std::fabs(target - scale) >= kScaleStep) {
                scale = target;
                if (onResize) onResize();
            }
            saveScale();
        }
        return;
    }

    activeControl = hit(p);
    dragMoved = false;
    if (activeControl < 0) return;
    Control& c = controls[static_cast<size_t>(activeControl)];
    std::optional<float> target; // a click that sets a value: one whole gesture
    switch (c.type) {
    case Control::Knob:
    case Control::SteppedKnob:
    case Control::TrimPot:
        gesture(c, true);
        if (clickCount >= 2) set(c, c.defaultValue);
        dragStartY = p.y;
        dragStartValue = c.value;
        dragStartNorm = toNorm(c, c.value);
        return; // the drag and the release continue the gesture
    case Control::Toggle:
    case Control::LedButton: {
        target = c.value >= (c.minValue + c.maxValue) / 2 ? c.minValue : c.maxValue;
        break;
    }
    case Control::Selector: {
        const int n = c.labelCount();
        if (n <= 0) break; // positions are counted by the legends: none, nothing to select
        const double dx = p.x - c.center.x, dy = p.y - c.center.y;
        long k;
        if (std::sqrt(dx * dx + dy * dy) > c.radius) {
            const double a = std::atan2(dx, -dy) * 180 / std::numbers::pi;
            const double h = c.sweep > 0 ? c.sweep : 55;
            const int m = n >= 3 ? n - 1 : 1;
            k = std::lround((a + h) / (2 * h / m));
        } else {
            k = (std::lround(c.value - c.minValue) + 1) % n;
        }
        k = std::clamp(k, 0L, static_cast<long>(n - 1));
        target = c.minValue + static_cast<float>(k);
        break;
    }
    case Control::RadioRow: {
        const int n = c.labelCount();
        int k = 0;
        double best = INFINITY;
        for (int e = 0; e < n; ++e) {
            const CGPoint at = radioEntry(c, e);
            const double d = std::hypot(p.x - at.x, p.y - at.y);
            if (d < best) best = d, k = e;
        }
        target = c.minValue + static_cast<float>(k);
        break;
    }
    default:
        break;
    }
    if (target) {
        gesture(c, true);
        set(c, *target);
        gesture(c, false);
    }
    activeControl = -1;
}

void PanelController::mouseDragged(CGPoint v, bool shift) {
    if (gripDragging) {
        const double dx = v.x - gripStart.x;
        const double dy = (v.y - gripStart.y) * size.width / size.height;
        const double d = std::fabs(dy) <= std::fabs(dx) ? dx : dy;
        const double next = std::clamp(gripStartScale + d / size.width, minScale,
                                       std::max(minScale, std::min(kMaxScale, maxScale)));
        if (std::fabs(next - scale) >= kScaleStep) {
            scale = next;
            if (onResize) onResize();
        }
        return;
    }
    const CGPoint p = panelPoint(v);
    if (mouseCaptured) {
        if (onMouse) onMouse(*this, p, 1, 0, shift);
        return;
    }
    if (activeControl < 0 || activeControl >= static_cast<int>(controls.size())) return;
    Control& c = controls[static_cast<size_t>(activeControl)];
    if (std::fabs(p.y - dragStartY) > 2) dragMoved = true;
    switch (c.type) {
    case Control::SteppedKnob: {
        const double steps = std::round((dragStartY - p.y) * 0.0625);
        set(c, dragStartValue + static_cast<float>(steps));
        break;
    }
    case Control::Knob:
    case Control::TrimPot: {
        // Always measured from the mouse-down anchor, so Shift changes the rate, not the start.
        const double range = shift ? kFineDragRange : kDragRange;
        const double u = clamp01(dragStartNorm + (dragStartY - p.y) / range);
        set(c, fromNorm(c, static_cast<float>(u)));
        break;
    }
    default:
        break;
    }
}

void PanelController::mouseUp() {
    if (!gripDragging && !mouseCaptured && activeControl >= 0 &&
        activeControl < static_cast<int>(controls.size())) {
        Control& c = controls[static_cast<size_t>(activeControl)];
        if (c.type == Control::SteppedKnob && !dragMoved) {
            // A click without a drag advances one position, wrapping to the first.
            const float next = c.value + 1 > c.maxValue + 0.01f ? c.minValue : c.value + 1;
            set(c, next);
        }
    }
    releaseGesture();
}

void PanelController::releaseGesture() {
    if (gripDragging) {
        gripDragging = false;
        saveScale();
        return;
    }
    if (mouseCaptured) {
        mouseCaptured = false;
        if (onMouse) onMouse(*this, CGPoint{0, 0}, 2, 0, false);
        return;
    }
    if (activeControl >= 0 && activeControl < static_cast<int>(controls.size()))
        gesture(controls[static_cast<size_t>(activeControl)], false);
    activeControl = -1;
}

void PanelController::scroll(CGPoint v, double delta, bool shift) {
    const int i = hit(panelPoint(v));
    if (i < 0) return;
    Control& c = controls[static_cast<size_t>(i)];
    switch (c.type) {
    case Control::SteppedKnob:
        // Small (precise) deltas are dropped, not accumulated.
        if (std::fabs(delta) >= 1) set(c, delta > 0 ? c.value + 1 : c.value - 1);
        break;
    case Control::Knob:
    case Control::TrimPot: {
        const double u =
            clamp01(toNorm(c, c.value) + delta / (shift ? kFineScrollRange : kScrollRange));
        set(c, fromNorm(c, static_cast<float>(u)));
        break;
    }
    default:
        break;
    }
}

} // namespace zk::ui
