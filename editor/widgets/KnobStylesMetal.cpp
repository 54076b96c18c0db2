// Knob body styles 6 (brushed aluminium, coloured cap), 10 (dark ring, machined silver cap,
// channel arc) and 11 (open grooved ring).
#include "KnobParts.h"

#include <algorithm>
#include <cmath>

namespace zk::ui::knob {

namespace {
// A unit vector with y pointing down, so the factor multiplied into it is the highlight's real
// distance from the knob's centre.
constexpr CGPoint kUpperLeft{-0.6428, -0.7660};
}

void drawStyle6(const Body& k) {
    Canvas& g = cg();
    const CGPoint c = k.c;
    const double r = k.r;
    const Path body = Path::circle(c, r);

    shadowed(0.16 * r, 0.45 * r, 0.8, [&] { g.fill(body, rgb(0x101112)); });
    g.fillRadial(
        body,
        {{rgb(0xE6E9ED), 0}, {rgb(0xA9ADB3), 0.45}, {rgb(0x5E626A), 0.85}, {rgb(0x3A3D42), 1}},
        {-0.35, 0.45});
    g.stroke(Path::circle(c, 0.9 * r), Color::black(0.25), {std::max(0.03 * r, 0.8)});

    const double rc = 0.68 * r;
    // Without a cap colour the theme's capTop alone is the base, and both ends of the gradient are
    // derived from it.
    const Color kc = rgb(k.capColor >= 0 ? k.capColor : theme().capTop);
    const Path cap = Path::circle(c, rc);
    shadowed(0.04 * r, 0.08 * r, 0.6, [&] {
        g.fillRadial(cap,
                     Gradient(kc.blended(0.3, Color::white()), kc.blended(0.35, Color::black())),
                     {-0.3, 0.4});
    });
    // Placed up and to the left of the cap's centre. Its farthest point is about 0.95 rc away, so
    // it stays on the cap without a clip.
    g.fillLinear(Path::oval(CGRectMake(c.x - 0.7 * rc, c.y - 0.85 * rc, 0.95 * rc, 0.6 * rc)),
                 Gradient(Color::white(0.45), Color::clear()), -90);
    g.stroke(cap, Color::black(0.45), {0.8});
    line(onAngle(c, 0.15 * rc, k.a), onAngle(c, 0.94 * r, k.a), std::max(0.065 * r, 1.6),
         Color::white());
}

void drawStyle10(const Body& k) {
    Canvas& g = cg();
    const CGPoint c = k.c;
    const double r = k.r;
    const double rc = r >= 30 ? 0.78 * r : 0.82 * r;

    shadowed(0.14 * r, 0.45 * r, 0.85, [&] { fillOval(c, r, rgb(0x2E2F33), rgb(0x050506), -90); });
    g.stroke(Path::circle(c, r - 0.5), Color::white(0.14), {1});

    // The arc runs from k.s to the pointer. Under 0.01 radians, about 0.6 degrees, it is skipped,
    // because round line caps would turn even a tiny arc into a visible dot.
    if (k.ringColor >= 0 && std::abs(k.a - k.s) > 0.01) {
        const Path channel = arcPolyline(c, (r + rc) / 2, k.s, k.a, 0.04, 2);
        // At r = 40 the cap ends at 31.2, so the channel is 8.8 wide and the arc 7.04, leaving
        // 0.88 free on either side. The second stroke reuses the path for a narrow bright core.
        const double w = std::max(0.8 * (r - rc), 2.4);
        const Color ring = rgb(k.ringColor);
        g.stroke(channel, ring, {w, LineCap::Round, LineJoin::Round});
        g.stroke(channel, ring.blended(0.6, Color::white()),
                 {0.35 * w, LineCap::Round, LineJoin::Round});
    }

    // Comes after the arc so that the cap and its shadow lie over the channel.
    shadowed(0.04 * r, 0.12 * r, 0.9, [&] { fillOval(c, rc, rgb(0xDCDDE0), rgb(0x7E8086), -70); });

    const Path cap = Path::circle(c, rc);
    g.save();
    g.clip(cap);
    constexpr int kWedges = 180;
    const double deg = kPi / 180;
    for (int j = 1; j <= kWedges; ++j) {
        const double t0 = 2 * kPi * (j - 1) / kWedges, t1 = 2 * kPi * j / kWedges;
        // The wedges reach 1 past the cap because their outer edges are straight chords; the clip
        // trims them to the circle.
        const CGPoint tri[] = {c, onAngle(c, rc + 1, t0), onAngle(c, rc + 1, t1)};
        const Path wedge = Path().addPolygon(tri, 3);
        // Taking |cos| repeats each band on the opposite side. White peaks at 0.62 near 140 and
        // 320 degrees, black at 0.34 near 50 and 230. The power of 9 makes the white bands narrow,
        // the power of 3 leaves the dark ones broad.
        g.fill(wedge, Color::white(0.62 * std::pow(std::abs(std::cos(t0 + 40 * deg)), 9)));
        g.fill(wedge, Color::black(0.34 * std::pow(std::abs(std::cos(t0 - 50 * deg)), 3)));
    }
    // Dividing by 9.5 keeps the ninth circle at about 0.95 rc, just inside the edge.
    for (int i = 1; i <= 9; ++i)
        g.stroke(Path::circle(c, i * rc / 9.5), i % 2 ? Color::white(0.05) : Color::black(0.05),
                 {0.5});
    const CGPoint hc{c.x + kUpperLeft.x * 0.45 * rc, c.y + kUpperLeft.y * 0.45 * rc};
    g.fillRadial(Path::circle(hc, 0.5 * rc), Gradient(Color::white(0.45), Color::clear()), {0, 0});
    g.restore();

    g.stroke(cap, Color::black(0.55), {std::max(0.03 * r, 1.0)});
    g.stroke(Path::circle(c, rc - 1), Color::white(0.35), {0.7});
    const double p = std::max(0.06 * r, 1.4);
    line(onAngle(c, 0.3 * rc, k.a), onAngle(c, 0.93 * rc, k.a), p, rgb(0x1A1B1E, 0.85));
    line(onAngle(c, 1.05 * rc, k.a), onAngle(c, 0.95 * r, k.a), p, rgb(0xF2F2F2));
}

void drawStyle11(const Body& k) {
    Canvas& g = cg();
    const CGPoint c = k.c;
    const double r = k.r;
    Path ring = Path::circle(c, r).addCircle(c, 0.74 * r);
    // Under the even-odd rule the inner circle becomes a hole, so fills and clips with this path
    // leave the centre open.
    ring.setEvenOdd();

    shadowed(0.08 * r, 0.25 * r, 0.8, [&] { g.fill(ring, rgb(0x6E7075)); });
    g.save();
    // The disc filled next would cover the hole, and the grooves' round ends would spill over both
    // edges, without this clip.
    g.clip(ring);
    fillOval(c, r, rgb(0xC9CBCF), rgb(0x5E6065), -70);
    const StrokeStyle groove{std::max(0.03 * r, 0.7), LineCap::Round, LineJoin::Miter};
    for (int l = 0; l < 72; ++l) {
        const double th = 2 * kPi * l / 72;
        const Color col = l % 2 ? Color::black(0.22)
                                : Color::white((std::cos(th + kPi / 4) * 0.5 + 0.5) * 0.3 + 0.1);
        g.stroke(Path::segment(onAngle(c, 0.74 * r, th), onAngle(c, r, th)), col, groove);
    }
    g.restore();
    g.stroke(ring, Color::black(0.6), {0.8});

    line(onAngle(c, 0.74 * r + 1, k.a), onAngle(c, r - 1, k.a), std::max(0.07 * r, 1.6),
         rgb(0x1A1B1E));
    // Shorter and narrower than the dark line beneath, which stays visible as a border: at r = 40
    // the widths are 1.2 and 2.8.
    line(onAngle(c, 0.74 * r + 1.5, k.a), onAngle(c, r - 1.5, k.a), std::max(0.03 * r, 0.8),
         Color::white(0.85));
}

} // namespace zk::ui::knob
