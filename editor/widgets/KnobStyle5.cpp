// Knob body style 5: dark skirt with grip lines and a spun-metal cap (this panel's knob).
#include "KnobParts.h"

#include <algorithm>
#include <cmath>

namespace zk::ui::knob {

namespace {

// Layers 1 to 10: everything of the knob that does not move with the value.
void drawStaticLayers(const Body& k) {
    Canvas& g = cg();
    const Theme& t = theme();
    const CGPoint c = k.c;
    const double r = k.r;
    const double aw = 0.74 * r;
    const Path body = Path::circle(c, r);

    shadowed(0.18 * r, 0.5 * r, 0.9, [&] { g.fill(body, rgb(0x050505)); });
    g.fillRadial(body, {{rgb(0x2C2D31), 0}, {rgb(0x121214), 0.6}, {rgb(0x060607), 1}},
                 {-0.25, 0.4});
    if (k.ringColor >= 0 && !t.arcFromRing) {
        const Color ring = rgb(k.ringColor);
        g.fillRadial(body,
                     {{ring.blended(0.22, Color::white()), 0},
                      {ring, 0.45},
                      {ring.blended(0.55, Color::black()), 1}},
                     {-0.25, 0.4});
    }

    // Grip lines. The odd ones share one alpha and never overlap, so they go out as one stroke.
    const int count = r >= 30 ? 110 : 60;
    const StrokeStyle grip{std::max(0.016 * r, 0.6), LineCap::Round, LineJoin::Miter};
    Path odd;
    for (int i = 0; i < count; ++i) {
        const double th = 2 * kPi * i / count;
        const CGPoint a = onAngle(c, 0.8 * r, th), b = onAngle(c, 0.995 * r, th);
        if (i % 2) {
            odd.moveTo(a).lineTo(b);
        } else {
            const double alpha = (std::cos(th + kPi / 4) * 0.5 + 0.5) * 0.16 + 0.05;
            g.stroke(Path::segment(a, b), Color::white(alpha), grip);
        }
    }
    g.stroke(odd, Color::white(0.03), grip);

    g.fillLinear(Path::circle(c, 0.8 * r), Gradient(rgb(0x55565C), rgb(0x0A0A0B)), -90);

    const Path cap = Path::circle(c, aw);
    if (k.faceColor < 0) {
        g.fill(cap, rgb(0x26272B));
    } else {
        const Color f = rgb(k.faceColor);
        g.fillRadial(cap,
                     Gradient(f.blended(0.15, Color::white()), f.blended(0.45, Color::black())),
                     {-0.3, 0.4});
    }

    // Spun-metal texture: brightness wedges and faint machining rings.
    g.save();
    g.clip(cap);
    constexpr int kWedges = 144;
    for (int l = 1; l <= kWedges; ++l) {
        const double t0 = 2 * kPi * (l - 1) / kWedges, t1 = 2 * kPi * l / kWedges;
        const CGPoint tri[] = {c, onAngle(c, aw + 1, t0), onAngle(c, aw + 1, t1)};
        const double alpha = std::pow(std::abs(std::cos(t0 + kPi / 4)), 6) * 0.2 + 0.02;
        g.fill(Path().addPolygon(tri, 3), Color::white(alpha));
    }
    if (aw > 2) {
        for (double rho = 2.0; rho < aw; rho += 1.6) {
            const bool odd10 = static_cast<long>(std::floor(10 * rho)) % 2 != 0;
            g.stroke(Path::circle(c, rho), odd10 ? Color::white(0.035) : Color::black(0.035),
                     {0.5});
        }
    }
    g.restore();

    g.stroke(cap, Color::white(0.16), {1});
    if (k.capColor >= 0 && t.pointerLine)
        g.stroke(Path::circle(c, aw - std::max(0.035 * r, 1.2)), rgb(k.capColor, 0.9),
                 {std::max(0.045 * r, 1.2)});
    g.stroke(Path::circle(c, r - 0.4), Color::black(0.9), {1});
}

// Layers 11 and 12: the value arc and the pointer.
void drawMovingLayers(const Body& k) {
    Canvas& g = cg();
    const Theme& t = theme();
    const CGPoint c = k.c;
    const double r = k.r;
    const double aw = 0.74 * r;
    if (t.arc >= 0) {
        const double w = std::max(0.11 * r, 2.6);
        const StrokeStyle arcStroke{w, LineCap::Round, LineJoin::Round};
        const double hs = k.halfSweep * kPi / 180;
        g.stroke(arcPolyline(c, 0.88 * r, -hs, hs, 0.05, 2), Color::black(0.45), arcStroke);
        if (std::abs(k.a - k.s) > 0.01) {
            const Color arc = rgb(t.arcFromRing && k.ringColor >= 0 ? k.ringColor : t.arc);
            g.save();
            g.setShadow({0, 0}, 2.2 * w, arc.withAlpha(0.85));
            g.stroke(arcPolyline(c, 0.88 * r, k.s, k.a, 0.05, 2), arc, arcStroke);
            g.restore();
        }
    }

    if (k.capColor >= 0 && t.pointerLine) {
        line(onAngle(c, 0.22 * aw, k.a), onAngle(c, 0.9 * aw, k.a), std::max(0.06 * r, 2.0),
             rgb(k.capColor));
    } else if (r >= 30 && k.capColor >= 0) {
        const double kr = std::max(0.065 * r, 2.5);
        const CGPoint dot = onAngle(c, 0.8 * aw, k.a);
        const Color cc = rgb(k.capColor);
        g.fillRadial(Path::circle(dot, 2.4 * kr), Gradient(cc.withAlpha(0.45), cc.withAlpha(0)),
                     {0, 0});
        g.fillRadial(Path::circle(dot, kr), Gradient(cc.blended(0.55, Color::white()), cc),
                     {-0.2, 0.3});
    } else {
        line(onAngle(c, 0.5 * aw, k.a), onAngle(c, 0.93 * aw, k.a), std::max(0.05 * r, 1.8),
             rgb(t.pointer));
    }
}

// The static layers are the bulk of the work (a blurred shadow and some two hundred small
// fills), and a panel draws the same knob body several times per frame. Given a cache, they are
// rendered once per look, size and sub-pixel position at the device's resolution and composited
// after that. The result is the same picture: source-over compositing of a layer group equals
// drawing the layers one by one.
constexpr double kSubPixel = 32; // sub-pixel positions are kept to 1/32 pixel

bool drawCached(const Body& k, KnobBodyCache& cache) {
    Canvas& g = cg();
    if (g.shadow().active()) return false; // each layer would cast its own shadow
    const Canvas::Matrix m = g.transform();
    if (m.yx != 0 || m.xy != 0 || m.xx != m.yy || !(m.xx > 0)) return false;
    const double scale = m.xx;
    if (!(k.r > 0) || !(k.r * scale < 2000)) return false;

    const Theme& t = theme();
    const CGPoint dc = g.toDevice(k.c);
    if (!std::isfinite(dc.x) || !std::isfinite(dc.y)) return false;
    double ix = std::floor(dc.x), iy = std::floor(dc.y);
    double fx = std::round((dc.x - ix) * kSubPixel) / kSubPixel;
    double fy = std::round((dc.y - iy) * kSubPixel) / kSubPixel;
    if (fx >= 1) fx -= 1, ix += 1;
    if (fy >= 1) fy -= 1, iy += 1;
    const KnobBodyKey key{k.r,
                          scale,
                          fx,
                          fy,
                          k.faceColor < 0 ? -1 : k.faceColor & 0xFFFFFF,
                          k.ringColor >= 0 && !t.arcFromRing ? k.ringColor & 0xFFFFFF : -1,
                          k.capColor >= 0 && t.pointerLine ? k.capColor & 0xFFFFFF : -1};

    int extent = 0; // device pixels from the image's corner to the centre's whole pixel
    const Bitmap* image = cache.find(key, extent);
    if (!image) {
        // Room for the body and its drop shadow (0.18 r down, blur 0.5 r).
        extent = static_cast<int>(std::ceil(1.9 * k.r * scale)) + 8;
        Bitmap fresh(2 * extent, 2 * extent, 1);
        if (!fresh.valid()) return false;
        {
            Canvas bc(fresh);
            bc.translate(extent + fx, extent + fy);
            bc.scale(scale, scale);
            CanvasScope scope(bc);
            Body at = k;
            at.c = {0, 0};
            drawStaticLayers(at);
        }
        image = cache.store(key, std::move(fresh), extent);
    }
    g.drawBitmapAtDevicePixel(*image, static_cast<int>(ix) - extent, static_cast<int>(iy) - extent);
    return true;
}

} // namespace

void drawStyle5(const Body& k, KnobBodyCache* bodies) {
    if (!bodies || !drawCached(k, *bodies)) drawStaticLayers(k);
    drawMovingLayers(k);
}

} // namespace zk::ui::knob
