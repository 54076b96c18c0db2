// Knob body styles 0 to 3 (classic caps) and 4 (dark bakelite with a polished cap).
#include "KnobParts.h"

#include <algorithm>
#include <cmath>

namespace zk::ui::knob {

namespace {
// Direction from the centre towards the upper left used by the cap highlights.
constexpr CGPoint kUpperLeft{-0.6428, -0.7660};

// Same-alpha lines that never overlap, stroked at once with round caps.
void gripLines(CGPoint c, int count, double from, double to, double width, Color color) {
    // Each segment opens with its own moveTo, so one path holds them all. The lines stand at equal
    // angles over the full turn: 28 of them are about 12.9 degrees apart, 56 about 6.4.
    Path p;
    for (int i = 0; i < count; ++i) {
        const double th = 2 * kPi * i / count;
        p.moveTo(onAngle(c, from, th)).lineTo(onAngle(c, to, th));
    }
    cg().stroke(p, color, {width, LineCap::Round, LineJoin::Miter});
}
} // namespace

// Paints from back to front, later fills covering earlier ones. Only the pointer marks follow k.a;
// shading, grip and ring stay put as the knob turns.
void drawClassic(const Body& k, int style) {
    Canvas& g = cg();
    const Theme& t = theme();
    const CGPoint c = k.c;
    const double r = k.r;
    const Path body = Path::circle(c, r);

    shadowed(0.1 * r, 0.25 * r, 0.75, [&] { g.fill(body, rgb(0x0A0A0A)); });
    // Cap radius for styles 0 and 3. Styles 1 and 2 replace it below, and the pointer is measured
    // from the final value.
    double rho = 0.7 * r;
    if (style == 1) {
        g.fillLinear(
            body,
            {{rgb(0xF2F2F4), 0}, {rgb(0xA9AAB0), 0.5}, {rgb(0xE6E6EA), 0.75}, {rgb(0x7D7E84), 1}},
            -60);
        rho = 0.74 * r;
    } else if (style == 2) {
        g.fillLinear(body, Gradient(rgb(t.knobTop), rgb(t.knobBottom)), -90);
        rho = 0.62 * r;
    } else {
        g.fillRadial(body, Gradient(rgb(t.knobTop), rgb(t.knobBottom)), {-0.35, 0.45});
    }
    // Halving the count below a radius of 30 keeps gaps between the 0.9-wide lines: at r = 20 the
    // inner ends of 28 lines are about 3.8 apart, where 56 would leave 1.9.
    if (style == 0 || style == 3)
        gripLines(c, r >= 30 ? 56 : 28, 0.84 * r, 0.985 * r, 0.9, Color::white(0.07));
    if (style == 3) {
        const Path ring = Path::circle(c, 0.8 * r);
        // At r = 40 the band is 2.8 wide and spans 30.6 to 33.4, between the cap edge at 28 and
        // the grip lines from 33.6.
        g.stroke(ring, rgb(0xD8DADD), {std::max(0.07 * r, 1.5)});
        g.stroke(ring, Color::white(0.5), {0.6});
    }

    const Path cap = Path::circle(c, rho);
    // A negative capColor means none was given. Zero counts as a colour, black.
    if (k.capColor < 0) {
        g.fillLinear(cap, Gradient(rgb(t.capTop), rgb(t.capBottom)), -90);
    } else {
        const Color cc = rgb(k.capColor);
        g.fillLinear(
            cap, Gradient(cc.blended(0.25, Color::white()), cc.blended(0.45, Color::black())), -90);
    }
    g.stroke(cap, Color::white(0.14), {0.8});
    // Pulled in by half the line width, so the stroke's outer edge lands on r.
    g.stroke(Path::circle(c, r - 0.4), Color::black(0.8), {0.8});

    const double p = std::max(0.075 * r, 1.6);
    if (style == 1)
        line(onAngle(c, 1.02 * rho, k.a), onAngle(c, 0.97 * r, k.a), 0.8 * p, rgb(0x1A1A1A));
    line(onAngle(c, 0.2 * r, k.a), onAngle(c, 0.95 * rho, k.a), p, rgb(t.pointer));
}

void drawStyle4(const Body& k) {
    Canvas& g = cg();
    const CGPoint c = k.c;
    const double r = k.r;
    const Path body = Path::circle(c, r);

    shadowed(0.16 * r, 0.45 * r, 0.85, [&] { g.fill(body, rgb(0x050505)); });
    g.fillRadial(body, {{rgb(0x3A3A40), 0}, {rgb(0x141416), 0.55}, {rgb(0x050505), 1}},
                 {-0.25, 0.4});

    const int count = r >= 30 ? 72 : 40;
    const StrokeStyle grip{std::max(0.025 * r, 0.8), LineCap::Round, LineJoin::Miter};
    for (int i = 0; i < count; ++i) {
        const double th = 2 * kPi * i / count;
        // The cosine peaks at th = -45 degrees, so alpha falls from 0.17 at the upper left to 0.04
        // at the lower right. Differing alphas are why each line gets its own stroke.
        const double alpha = (std::cos(th + kPi / 4) * 0.5 + 0.5) * 0.13 + 0.04;
        g.stroke(Path::segment(onAngle(c, 0.87 * r, th), onAngle(c, 0.995 * r, th)),
                 Color::white(alpha), grip);
    }

    g.fillLinear(Path::circle(c, 0.86 * r), Gradient(rgb(0x2E2E33), rgb(0x070708)), -90);
    const Path cap = Path::circle(c, 0.72 * r);
    g.fillRadial(cap, {{rgb(0x46464D), 0}, {rgb(0x1E1E22), 0.6}, {rgb(0x0E0E10), 1}}, {-0.3, 0.45});
    g.stroke(cap, Color::white(0.12), {0.8});

    g.save();
    g.clip(cap);
    // The highlight reaches 0.38 r + 0.42 r = 0.8 r, past the cap's 0.72 r, hence the clip. The
    // restore must precede the rim stroke, which lies outside the cap.
    const CGPoint hc{c.x + kUpperLeft.x * 0.38 * r, c.y + kUpperLeft.y * 0.38 * r};
    g.fillRadial(Path::circle(hc, 0.42 * r), Gradient(Color::white(0.2), Color::clear()), {0, 0});
    g.restore();

    g.stroke(Path::circle(c, r - 0.4), Color::black(0.9), {1});
    const double q = std::max(0.07 * r, 2.0);
    const Color ptr = rgb(theme().pointer);
    line(onAngle(c, 0.18 * r, k.a), onAngle(c, 0.68 * r, k.a), q, ptr);
    line(onAngle(c, 0.88 * r, k.a), onAngle(c, 0.99 * r, k.a), 0.9 * q, ptr);
}

} // namespace zk::ui::knob
