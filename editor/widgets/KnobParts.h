// Shared pieces of the knob bodies: dial geometry and the per-style painters.
#pragma once

#include "Knob.h"
#include "Primitives.h"

#include <cmath>
#include <numbers>

namespace zk::ui::knob {

constexpr double kPi = std::numbers::pi;

// The point at distance d on dial angle t (radians from twelve o'clock, clockwise).
inline CGPoint onAngle(CGPoint c, double d, double t) {
    return {c.x + d * std::sin(t), c.y - d * std::cos(t)};
}

// A dial arc from angle `start` to `end` as a polyline of floor(|end − start| / step) segments,
// at least `minSegments`.
Path arcPolyline(CGPoint c, double radius, double start, double end, double step, int minSegments);

// Everything a body painter needs.
struct Body {
    CGPoint c;
    double r;
    double a;         // pointer angle
    double s;         // value-arc start angle
    double halfSweep; // degrees
    int capColor, faceColor, ringColor;
};

void drawStyle5(const Body& k, KnobBodyCache* bodies); // the body reused from `bodies` if given
void drawClassic(const Body& k, int style);            // styles 0 to 3
void drawStyle4(const Body& k);
void drawStyle6(const Body& k);
void drawStyle7(const Body& k);
void drawStyle8(const Body& k);
void drawStyle9(const Body& k); // the whole knob, instead of scale and body
void drawStyle10(const Body& k);
void drawStyle11(const Body& k);

} // namespace zk::ui::knob
