// Knob body styles 7 (fluted, printed arc scale), 8 (lever) and 9 (ring with a gradient value
// arc, drawn in place of the scale).
#include "KnobParts.h"

#include <algorithm>
#include <cmath>

namespace zk::ui::knob {

namespace {
constexpr CGPoint kUpperLeft{-0.6428, -0.7660};

// Dial angle (from twelve o'clock, clockwise) to the path's arc angle (from +x, clockwise).
double pathAngle(double dial) {
    // Twelve o'clock, dial 0, becomes -pi/2, and three o'clock, dial pi/2, becomes 0.
    return dial - kPi / 2;
}
} // namespace

void drawStyle7(const Body& k) {
    Canvas& g = cg();
    const CGPoint c = k.c;
    const double r = k.r;
    // halfSweep is in degrees, while k.a goes into the trigonometry as radians; 135 becomes about
    // 2.356.
    const double hs = k.halfSweep * kPi / 180;

    const Color scaleInk = tickColor().withAlpha(0.55);
    // Two thin arcs bound the scale band outside the body. At r = 40 they lie at 43 and 49.4;
    // below r = 18.75 the gap stays at 3.
    for (double radius : {r + 3, r + 3 + std::max(0.16 * r, 3.0)})
        g.stroke(Path().arc(c, radius, pathAngle(-hs), pathAngle(hs)), scaleInk, {0.7});

    // Eight flutes that turn with the pointer.
    Path outline;
    for (int l = 0; l <= 240; ++l) {
        const double th = 2 * kPi * l / 240;
        // |cos(4x)| peaks every 45 degrees, giving eight crests at r, one of them at the pointer,
        // with valleys at 0.9 r halfway between. The power of 0.55 widens the crests and narrows
        // the valleys: 11.25 degrees off a crest the radius is still about 0.98 r.
        const double d = (0.9 + 0.1 * std::pow(std::abs(std::cos(4 * (th - k.a))), 0.55)) * r;
        outline.lineTo(onAngle(c, d, th));
    }
    outline.close();
    shadowed(0.16 * r, 0.42 * r, 0.85, [&] { g.fill(outline, rgb(0x050506)); });
    g.fillRadial(outline, {{rgb(0x3C3D42), 0}, {rgb(0x16171A), 0.5}, {rgb(0x050506), 1}},
                 {-0.3, 0.45});
    g.stroke(outline, Color::black(0.9), {1});

    for (int l = 0; l < 8; ++l) {
        // One highlight per crest. The position turns with k.a, but the brightness depends on the
        // resulting angle, so a crest lights up as it passes the upper left.
        const double an = k.a + l * kPi / 4;
        line(onAngle(c, 0.8 * r, an), onAngle(c, 0.97 * r, an), std::max(0.05 * r, 1.0),
             Color::white((std::cos(an + kPi / 4) * 0.5 + 0.5) * 0.12 + 0.04));
    }

    g.fillLinear(Path::circle(c, 0.76 * r), Gradient(rgb(0x2A2B2F), rgb(0x060607)), -90);
    const Path cap = Path::circle(c, 0.6 * r);
    g.fillRadial(cap, {{rgb(0x4A4B52), 0}, {rgb(0x1B1C1F), 0.55}, {rgb(0x0A0A0B), 1}},
                 {-0.3, 0.45});
    g.save();
    g.clip(cap);
    // The highlight extends to 0.64 r and the cap only to 0.6 r, so it is drawn clipped.
    const CGPoint hc{c.x + kUpperLeft.x * 0.3 * r, c.y + kUpperLeft.y * 0.3 * r};
    g.fillRadial(Path::circle(hc, 0.34 * r), Gradient(Color::white(0.28), Color::clear()), {0, 0});
    g.restore();
    g.stroke(cap, Color::white(0.1), {0.8});

    const CGPoint tri[] = {onAngle(c, 0.86 * r, k.a), onAngle(c, 0.66 * r, k.a - 0.13),
                           onAngle(c, 0.66 * r, k.a + 0.13)};
    g.fill(Path().addPolygon(tri, 3), rgb(0xF4F2EC));
}

void drawStyle8(const Body& k) {
    Canvas& g = cg();
    const CGPoint c = k.c;
    const double r = k.r;
    const double sa = std::sin(k.a), ca = std::cos(k.a);
    // (A along the pointer, B across it), in units of r.
    auto at = [&](double A, double B) {
        // Rotates pointer coordinates into canvas coordinates. At k.a = 0, A points up and B
        // right; at a quarter turn, A points right and B down.
        return CGPoint{c.x + r * (A * sa + B * ca), c.y + r * (-A * ca + B * sa)};
    };
    const int32_t kv = k.capColor >= 0 ? k.capColor : theme().capTop;
    const Color kc = rgb(kv);

    Path lever;
    // The two sides mirror each other in B. Control points line up at the widest points and at the
    // tail, so the curve is smooth there; at the tip they do not, which leaves a point. Changing
    // one side's numbers means changing the other's.
    lever.moveTo(at(1.04, 0))
        .curveTo(at(0.92, 0.1), at(0.4, 0.5), at(-0.02, 0.5))
        .curveTo(at(-0.42, 0.5), at(-0.66, 0.3), at(-0.66, 0))
        .curveTo(at(-0.66, -0.3), at(-0.42, -0.5), at(-0.02, -0.5))
        .curveTo(at(0.4, -0.5), at(0.92, -0.1), at(1.04, 0))
        .close();

    shadowed(0.14 * r, 0.35 * r, 0.75, [&] { g.fill(lever, kc); });
    g.fillRadial(
        lever,
        {{kc.blended(0.3, Color::white()), 0}, {kc, 0.5}, {kc.blended(0.45, Color::black()), 1}},
        {-0.3, 0.35});

    g.save();
    g.clip(lever);
    // The facet is built with at() and turns with the lever, while the gloss oval below is fixed
    // relative to the centre. The clip cuts off whatever part of the oval the turned lever does
    // not cover.
    const CGPoint facet[] = {at(0.7, -0.16), at(0.7, 0.16), at(-0.4, 0.26), at(-0.4, -0.26)};
    g.fill(Path().addPolygon(facet, 4), Color::white(0.1));
    g.fillLinear(Path::oval(CGRectMake(c.x - 0.55 * r, c.y - 0.75 * r, 0.8 * r, 0.6 * r)),
                 Gradient(Color::white(0.3), Color::clear()), -90);
    g.restore();
    g.stroke(lever, Color::black(0.5), {0.8});

    // The sum of the three colour bytes serves as a rough brightness and picks the marker's shape:
    // 0x505050 sums to 240 and gets a line, 0x4F5050 sums to 239 and gets a triangle.
    const int bytes = ((kv >> 16) & 255) + ((kv >> 8) & 255) + (kv & 255);
    if (bytes > 239) {
        line(at(0.48, 0), at(0.92, 0), std::max(0.07 * r, 1.4), rgb(0xFFF6E8, 0.95));
    } else {
        const CGPoint tri[] = {at(0.94, 0), at(0.52, 0.14), at(0.52, -0.14)};
        g.fill(Path().addPolygon(tri, 3), rgb(0xF4F1EA));
    }
}

void drawStyle9(const Body& k) {
    Canvas& g = cg();
    const Theme& t = theme();
    const CGPoint c = k.c;
    const double r = k.r;
    const double hs = k.halfSweep * kPi / 180;
    // Centre line of the value ring. At r = 40 it is 52 with a width of 6.8, so the ring spans
    // 48.6 to 55.4, clear of the body.
    const double R = r + std::max(0.3 * r, 6.0);
    const double w = std::max(0.17 * r, 3.0);
    const Color A = rgb(k.ringColor >= 0 ? k.ringColor : t.accent);

    g.stroke(arcPolyline(c, R, -hs, hs, 0.03, 2), Color::black(0.38),
             {w, LineCap::Round, LineJoin::Round});

    if (std::abs(k.a - k.s) > 0.01) {
        const Color B = k.faceColor >= 0 ? rgb(k.faceColor) : A;
        // One piece per 0.06 radians, at least two: a span of 1.53 gives 25 pieces, 0.1 gives 2.
        // The signed span below lets the same loop run either way from k.s.
        int n = static_cast<int>(std::floor(std::abs(k.a - k.s) / 0.06));
        n = std::max(n, 2);
        const double span = k.a - k.s;
        for (int i = 0; i < n; ++i) {
            // Without a face colour both ends are equal and the arc has one colour. Otherwise the
            // last piece is (n - 1) / n of the way to B.
            const Color piece = A.blended(static_cast<double>(i) / n, B);
            const bool end = i == 0 || i == n - 1;
            g.save();
            g.setShadow({0, 0}, 1.6 * w, piece.withAlpha(0.55));
            // Pieces run 5 percent long to overlap the seams. Only the two outer ones have round
            // caps, since these would bulge into the neighbours elsewhere. The save and restore
            // confine each piece's glow to its own stroke.
            g.stroke(arcPolyline(c, R, k.s + i * span / n, k.s + (i + 1.05) * span / n, 0.03, 2),
                     piece, {w, end ? LineCap::Round : LineCap::Butt, LineJoin::Round});
            g.restore();
        }
    }

    const Path body = Path::circle(c, r);
    // Painted after the value ring, so the body covers glow that spills inwards.
    shadowed(0.12 * r, 0.45 * r, 0.85,
             [&] { g.fillLinear(body, Gradient(rgb(t.capTop), rgb(t.capBottom)), -90); });
    g.fillLinear(body, Gradient(Color::white(0.1), Color::clear()), -90);
    g.stroke(Path::circle(c, r - 0.5), Color::white(0.08), {1});

    // Large knobs get a glowing dot, with a radius of 3.5 until r passes 50; smaller ones get a
    // plain line.
    if (r >= 40) {
        g.save();
        g.setShadow({0, 0}, 8, A.withAlpha(0.9));
        fillOval(onAngle(c, 0.8 * r, k.a), std::max(0.07 * r, 3.5), rgb(t.pointer), A, -90);
        g.restore();
    } else {
        line(onAngle(c, 0.36 * r, k.a), onAngle(c, 0.78 * r, k.a), std::max(0.1 * r, 2.0),
             rgb(t.pointer));
    }
}

} // namespace zk::ui::knob
