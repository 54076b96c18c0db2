#include "Knob.h"

#include "KnobParts.h"

#include <algorithm>
#include <cmath>

namespace zk::ui {

using knob::kPi;
using knob::onAngle;

namespace {

// Position 0..1 for the pointer; anything else (NaN included) is pulled into range.
double clampValue(float value) {
    if (!(value >= 0.0f)) return 0.0;
    return std::min(static_cast<double>(value), 1.0);
}

void drawScale(CGPoint c, double r, const Labels* labels, double halfSweep, int defaultMarks) {
    const int n = labels ? static_cast<int>(labels->size()) : defaultMarks;
    if (n < 2) return;
    const Theme& t = theme();
    const bool large = r >= 30;
    const double r0 = r + 3;
    const double len = std::max(0.16 * r, 3.0);
    const double markWidth = large ? 1.4 : 1.0;
    const double dotRadius = large ? 1.5 : 1.15;
    const double legendSize = large ? 9.5 : 7.5;
    const Color ink = tickColor();
    auto angleAt = [&](double pos) {
        return (2 * halfSweep * pos / (n - 1) - halfSweep) * kPi / 180;
    };

    for (int i = 0; i < n; ++i) {
        const double ti = angleAt(i);
        if (t.dotTicks)
            cg().fill(Path::circle(onAngle(c, r0 + len / 2, ti), dotRadius), ink);
        else
            line(onAngle(c, r0, ti), onAngle(c, r0 + len, ti), markWidth, ink);
        if (labels)
            text((*labels)[static_cast<size_t>(i)], onAngle(c, r0 + len + 0.95 * legendSize, ti),
                 legendSize, ink, false, 0.2);
        if (large && i < n - 1 && t.minorTicks > 0) {
            const int m = t.minorTicks;
            for (int j = 1; j <= m; ++j) {
                const double tj = angleAt(i + static_cast<double>(j) / (m + 1));
                line(onAngle(c, r0, tj), onAngle(c, r0 + len / 2, tj), 0.8, ink.withAlpha(0.7));
            }
        }
    }
}

// The knob, with the bodies reused from `bodies` when given.
void drawKnobWith(CGPoint centre, double r, float value, const Labels* labels, double halfSweep,
                  int capColor, int defaultMarks, int faceColor, int ringColor, bool bipolar,
                  KnobBodyCache* bodies) {
    const knob::Body k{centre,
                       r,
                       knobAngle(value, halfSweep),
                       bipolar ? 0.0 : -halfSweep * kPi / 180,
                       halfSweep,
                       capColor,
                       faceColor,
                       ringColor};
    const int style = theme().knobStyle;
    if (style == 9) {
        knob::drawStyle9(k);
        return;
    }
    drawScale(centre, r, labels, halfSweep, defaultMarks);

    if (const KnobImageHook& hook = knobImageHook()) {
        float u = std::isnan(value) ? 0.0f : std::min(value, 1.0f);
        if (u < 0.0f) u = 0.0f;
        const float v = static_cast<float>(halfSweep / 135.0) * (u - 0.5f) + 0.5f;
        if (hook(centre, r, v, capColor)) return;
    }

    switch (style) {
    case 1:
    case 2:
    case 3:
        knob::drawClassic(k, style);
        break;
    case 4:
        knob::drawStyle4(k);
        break;
    case 5:
        knob::drawStyle5(k, bodies);
        break;
    case 6:
        knob::drawStyle6(k);
        break;
    case 7:
        knob::drawStyle7(k);
        break;
    case 8:
        knob::drawStyle8(k);
        break;
    case 10:
        knob::drawStyle10(k);
        break;
    case 11:
        knob::drawStyle11(k);
        break;
    default:
        knob::drawClassic(k, 0);
        break;
    }
}

} // namespace

double knobAngle(float value, double halfSweep) {
    return (clampValue(value) * 2 * halfSweep - halfSweep) * kPi / 180;
}

void drawKnob(CGPoint centre, double r, float value, const Labels* labels, double halfSweep,
              int capColor, int defaultMarks, int faceColor, int ringColor, bool bipolar) {
    drawKnobWith(centre, r, value, labels, halfSweep, capColor, defaultMarks, faceColor, ringColor,
                 bipolar, nullptr);
}

void drawKnob(CGPoint centre, double r, float value, const Labels* labels, double halfSweep,
              int capColor, int defaultMarks, int faceColor, int ringColor, bool bipolar,
              KnobBodyCache& bodies) {
    drawKnobWith(centre, r, value, labels, halfSweep, capColor, defaultMarks, faceColor, ringColor,
                 bipolar, &bodies);
}

void drawTrimPot(CGPoint c, double r, float value) {
    for (int i = 0; i <= 10; ++i) {
        const double t = (27.0 * i - 135) * kPi / 180;
        line(onAngle(c, r + 3, t), onAngle(c, r + 5.5, t), 0.9, silk());
    }
    fillOval(c, r + 1.5, Color::black(0.45), Color::white(0.25), -90);
    cg().fillRadial(Path::circle(c, r), Gradient(rgb(0xE8E8EA), rgb(0x77787E)), {-0.3, 0.3});
    const double b = (clampValue(value) * 270 - 135) * kPi / 180;
    line(onAngle(c, 0.85 * r, b), onAngle(c, 0.85 * r, b + kPi), 0.28 * r, rgb(0x2A2A2E));
}

namespace knob {

Path arcPolyline(CGPoint c, double radius, double start, double end, double step, int minSegments) {
    int n = static_cast<int>(std::floor(std::abs(end - start) / step));
    if (n < minSegments) n = minSegments;
    Path p;
    p.moveTo(onAngle(c, radius, start));
    for (int i = 1; i <= n; ++i)
        p.lineTo(onAngle(c, radius, start + i * (end - start) / n));
    return p;
}

} // namespace knob
} // namespace zk::ui
