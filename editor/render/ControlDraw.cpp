// One control through its renderer, with its caption and value readout; the lock shade and the
// resize grip.
#include "PanelController.h"

#include "Knob.h"
#include "LedButton.h"
#include "Primitives.h"
#include "RadioRow.h"
#include "Selector.h"
#include "Toggle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk::ui {
namespace {

constexpr int kDefaultKnobMarks = 11; // scale marks of a knob without legends

const Labels* legends(const Control& c) {
    return c.labels ? &*c.labels : nullptr;
}

std::string_view legendAt(const Control& c, int i) {
    return i < c.labelCount() ? std::string_view((*c.labels)[static_cast<size_t>(i)])
                              : std::string_view();
}

// Caption size and centre y, by type (none for toggles and LED buttons).
struct Caption {
    double size = 0, y = 0, kern = 0.8;
};

Caption captionOf(const Control& c, double halfSweep) {
    const double cy = c.center.y, r = c.radius;
    Caption cap;
    switch (c.type) {
    case Control::Knob:
    case Control::SteppedKnob:
        cap.size = c.labelSize > 0 ? c.labelSize : (r >= 30 ? 11 : 8.5);
        if (c.labelOffset > 0) {
            cap.y = cy + c.labelOffset;
        } else if (c.type == Control::Knob) {
            // Just below the lowest legend: the legends' outer radius projected onto the vertical.
            const double legendRing = c.labels ? (r < 30 ? 12 : 15.2) : 0;
            const double outer = r + 3 + std::max(0.16 * r, 3.0) + legendRing;
            cap.y = cy +
                    std::max(std::cos((180 - halfSweep) * std::numbers::pi / 180) * outer, r + 6) +
                    0.9 * cap.size;
        } else {
            cap.y = cy + r + 8 + 0.9 * cap.size;
        }
        cap.kern = c.type == Control::Knob && r >= 30 ? 1.6 : 0.8;
        break;
    case Control::Selector:
        cap.size = 8.5;
        cap.y = cy + (c.labelOffset > 0 ? c.labelOffset : r + 12);
        break;
    case Control::RadioRow: {
        const double s = c.sizeFactor();
        const int n = c.labelCount();
        cap.size = 8.5;
        cap.y = c.labelOffset > 0 ? cy + c.labelOffset
                : c.vertical      ? cy + 12 * s * (n - 1) + 18 * s
                                  : cy + 19 * s;
        break;
    }
    case Control::TrimPot:
        cap.size = 7.5;
        cap.y = cy + (c.labelOffset > 0 ? c.labelOffset : r + 13);
        cap.kern = 0.6;
        break;
    default:
        break;
    }
    return cap;
}

} // namespace

void PanelController::drawControl(const Control& c) {
    const int i = static_cast<int>(std::lroundf(c.value - c.minValue));
    const double s = c.sizeFactor();
    const double h = c.sweep > 0 ? c.sweep : (c.type == Control::Selector ? 55 : 135);
    const int n = c.labelCount();

    switch (c.type) {
    case Control::Knob:
        drawKnob(c.center, c.radius, toNorm(c, c.value), legends(c), h, c.capColor,
                 kDefaultKnobMarks, c.faceColor, c.ringColor, c.bipolar, layerCaches.knobBodies);
        break;
    case Control::SteppedKnob: {
        const float u = n >= 2 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        drawKnob(c.center, c.radius, u, legends(c), h, c.capColor, kDefaultKnobMarks, c.faceColor,
                 c.ringColor, false, layerCaches.knobBodies);
        break;
    }
    case Control::Toggle:
        drawToggle(c.center, (i != 0) != c.inverted, legendAt(c, 0), legendAt(c, 1), s);
        break;
    case Control::LedButton:
        ledBorderColor() = c.borderColor;
        drawLedButton(c.center, i != 0, c.label, s);
        ledBorderColor() = -1;
        break;
    case Control::Selector:
        drawSelector(c.center, c.radius, i, legends(c), h);
        break;
    case Control::RadioRow: {
        const bool all = n > 0 && c.labels->back() == "ALL";
        drawRadioRow(c.center, i, legends(c), all, c.vertical, s, c.spacing);
        break;
    }
    case Control::TrimPot:
        drawTrimPot(c.center, c.radius, toNorm(c, c.value));
        break;
    default:
        return;
    }

    if (c.type == Control::Toggle || c.type == Control::LedButton) return; // own legends
    const Caption cap = captionOf(c, h);
    const double cx = c.center.x;
    text(c.label, {cx, cap.y}, cap.size, silk(), true, cap.kern);
    if (!c.formatter) return;
    const Color accent = rgb(theme().accent);
    if (c.type == Control::Knob || c.type == Control::SteppedKnob) {
        const std::string readout = c.formatter(c.value);
        Canvas& canvas = cg();
        canvas.save();
        if (c.type == Control::Knob && theme().valueGlow)
            canvas.setShadow({0, 0}, 6, rgb(theme().accent, 0.75));
        text(readout, {cx, cap.y + cap.size + 1}, 0.85 * cap.size, accent, false, 0.3);
        canvas.restore();
    } else if (c.type == Control::TrimPot) {
        text(c.formatter(c.value), {cx, cap.y + 9}, 7, accent, false, 0.3);
    }
}

void PanelController::drawLockShade(const Control& c) {
    Canvas& canvas = cg();
    canvas.save();
    const double r = c.radius + 3;
    canvas.fill(Path::circle(c.center, r), Color::black(0.5));
    canvas.restore();
}

void PanelController::drawGrip() {
    const double w = size.width, h = fullHeight();
    const Color ink = drawerOpen ? Color::white(0.35) : rgb(theme().silk, 0.35);
    for (const double d : {5.0, 9.0, 13.0})
        line({w - 3, h - d}, {w - d, h - 3}, 1, ink);
}

} // namespace zk::ui
