// The VU meter: frame, dial, scale, legends, needle, glass and rim, in that order.
#include "VUMeter.h"

#include "DeviceLayer.h"
#include "Primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zk::ui {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// Dial colours of one `face` value.
struct Dial {
    Gradient fill;
    CGPoint centre; // relative centre of the radial fill
    int32_t ink;
    int32_t positive;
    bool dark; // dark dials get light needles and a coloured red section
};

Dial dialFor(int32_t face) {
    const auto stops3 = [](int32_t a, int32_t b, int32_t c) {
        return Gradient{{rgb(a), 0.0}, {rgb(b), 0.6}, {rgb(c), 1.0}};
    };
    switch (face) {
    case 1:
        return {stops3(0xFFFFFF, 0xF1F1EE, 0xD6D6D2), {0, 0.35}, 0x1A1408, 0xB02A20, false};
    case 2:
        return {stops3(0xF4F6E8, 0xE1E6CC, 0xB9C1A0), {0, 0.35}, 0x1A1408, 0xB02A20, false};
    case 3:
        return {Gradient{{rgb(0xFFF3D2), 0.0},
                         {rgb(0xF6D592), 0.55},
                         {rgb(0xD9A453), 0.85},
                         {rgb(0xA8732E), 1.0}},
                {0, 0.25},
                0x1A1408,
                0xB02A20,
                false};
    case 4:
        return {Gradient{{rgb(0xD8F7FF), 0.0},
                         {rgb(0x8FE3FB), 0.35},
                         {rgb(0x3FC1EE), 0.7},
                         {rgb(0x1586C0), 1.0}},
                {0, 0.25},
                0x06283A,
                0xB02A20,
                false};
    case 5:
        return {stops3(0x2E2C2A, 0x181716, 0x070707), {0, 0.35}, 0xF2EBDC, 0xFF5A48, true};
    case 6:
        return {stops3(0xB0262E, 0x7E161D, 0x4A0B10), {0, 0.35}, 0xF2EBDC, 0xFFD27A, true};
    case 7:
        return {stops3(0x23406E, 0x142A4C, 0x08142A), {0, 0.35}, 0xF2EBDC, 0xB02A20, true};
    default:
        return {stops3(0xFBEFC9, 0xEBD39A, 0xC9A867), {0, 0.35}, 0x1A1408, 0xB02A20, false};
    }
}

// A point of the dial at distance rho from the pivot on angle a (from straight up, clockwise).
CGPoint onDial(CGPoint pivot, double rho, double a) {
    return {pivot.x + rho * std::sin(a), pivot.y - rho * std::cos(a)};
}

void radialLine(CGPoint pivot, double a, double r0, double r1, double width, Color color) {
    line(onDial(pivot, r0, a), onDial(pivot, r1, a), width, color);
}

// Number of characters (code points) of a UTF-8 string.
size_t characterCount(const std::string& s) {
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

// Frame of the meter.
void drawBezel(CGRect r, int32_t bezel, double u) {
    Canvas& c = cg();
    if (bezel == 3) {
        const Path plate = Path::roundedRect(r, 16 * u, 16 * u);
        c.save();
        c.setShadow({0, 0}, 26 * u, rgb(0xFFB04A, 0.45));
        c.fill(plate, rgb(0xE9B866));
        c.restore();
        return;
    }
    if (bezel == 4) {
        const Path shield = shieldPath(r, 16 * u, 0.16 * r.size.width, 0.34 * r.size.height);
        shadowed(5 * u, 12 * u, 0.75, [&] {
            c.fillLinear(shield,
                         Gradient{{rgb(0x5C5F65), 0.0},
                                  {rgb(0x2A2C30), 0.35},
                                  {rgb(0x141518), 0.8},
                                  {rgb(0x2E3034), 1.0}},
                         -90);
        });
        c.stroke(shield, Color::white(0.28), {u});
        return;
    }
    const double radius = bezel == 2 ? 3 * u : 8 * u;
    const Path frame = Path::roundedRect(r, radius, radius);
    shadowed(3 * u, 7 * u, 0.6, [&] {
        if (bezel == 1)
            c.fillLinear(frame,
                         Gradient{{rgb(0xF4F4F6), 0.0},
                                  {rgb(0x9A9BA0), 0.45},
                                  {rgb(0xE1E2E5), 0.7},
                                  {rgb(0x6E6F74), 1.0}},
                         -90);
        else
            c.fillLinear(frame, Gradient(rgb(bezel == 2 ? 0x2A2B2E : 0x1C1D20), rgb(0x0B0B0D)),
                         -90);
    });
    c.stroke(frame, Color::white(bezel == 1 ? 0.5 : 0.08), {1});
}

// Scale arc, marks, numbers and sign legends. Clipped to the face by the caller.
void drawScale(CGRect F, CGPoint pivot, double R, double u, const VUStyle& s, const Dial& d) {
    Canvas& c = cg();
    const Color ink = rgb(d.ink);
    const Color positive = rgb(d.positive);

    Path arc;
    arc.moveTo(onDial(pivot, R, -39 * kDeg));
    for (int i = 1; i <= 60; ++i)
        arc.lineTo(
            onDial(pivot, R, vuNeedleAngle(static_cast<float>(i) / 3.0f - 20.0f, s.dbScale)));
    c.stroke(arc, ink, {1.3 * u});

    char label[16];
    if (!s.dbScale) {
        Path red;
        red.moveTo(onDial(pivot, R + 2 * u, vuNeedleAngle(0.0f, false)));
        for (int i = 1; i <= 20; ++i)
            red.lineTo(
                onDial(pivot, R + 2 * u, vuNeedleAngle(0.15f * static_cast<float>(i), false)));
        c.stroke(red, d.dark ? positive : rgb(0xC0352A), {5 * u});

        for (int level : {-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3}) {
            const double a = vuNeedleAngle(static_cast<float>(level), false);
            const double len = (level == -20 || level == 0 || level == 3) ? 11 : 8;
            const Color color = level > 0 ? positive : ink;
            radialLine(pivot, a, R, R + len * u, 1.3 * u, color);
            std::snprintf(label, sizeof label, level > 0 ? "+%d" : "%d", std::abs(level));
            text(label, onDial(pivot, R + 19 * u, a), 10 * u, color, level == 0, 0.2);
        }
        const double y =
            s.bezel == 4 ? F.origin.y + 0.6 * F.size.height : F.origin.y + F.size.height - 15 * u;
        text("\xE2\x88\x92", {F.origin.x + 14 * u, y}, 13 * u, ink, false, 0.6); // minus sign
        text("+", {F.origin.x + F.size.width - 14 * u, y}, 13 * u, positive, false, 0.6);
    } else {
        for (int level : {-20, -14, -10, -8, -6, -4, -2, 0}) {
            const double a = vuNeedleAngle(static_cast<float>(level), true);
            const double len = (level == -20 || level == 0) ? 11 : 8;
            radialLine(pivot, a, R, R + len * u, 1.3 * u, ink);
            std::snprintf(label, sizeof label, "%d", std::abs(level));
            text(label, onDial(pivot, R + 19 * u, a), 10 * u, ink, level == 0, 0.2);
        }
        for (int level = -19; level <= -1; ++level)
            radialLine(pivot, vuNeedleAngle(static_cast<float>(level), true), R, R + 4 * u, 0.8 * u,
                       ink.withAlpha(0.7));
    }
}

void drawTitle(CGRect F, double cx, double u, const VUStyle& s, const Dial& d) {
    const Color ink = rgb(d.ink);
    const double yt = F.origin.y + F.size.height - F.size.height * (s.subtitle ? 0.34 : 0.3);
    const double size = s.titleSize * u;
    const double kern = s.titleKern * u;
    if (s.titleFont)
        textFont(s.title, *s.titleFont, {cx, yt}, size, ink, kern);
    else
        text(s.title, {cx, yt}, size, ink, true, kern);

    if (s.boxedTitle) {
        const Font f = fontNamed(s.titleFont ? *s.titleFont : std::string("Futura-Bold"), size);
        const double tw = f.measure(s.title, kern);
        const double th = f.lineHeight();
        const CGRect box =
            CGRectMake(cx - tw / 2 - 6 * u, yt - th / 2 - 2 * u, tw + 12 * u, th + 4 * u);
        cg().stroke(Path::rect(box), ink, {u});
        cg().stroke(Path::rect(CGRectInset(box, 2 * u, 2 * u)), ink, {0.5 * u});
    }
    if (s.subtitle) {
        const double k = s.boxedTitle ? 1.35 : characterCount(*s.subtitle) >= 5 ? 1.08 : 0.85;
        text(*s.subtitle, {cx, yt + s.titleSize * k * u}, 7.5 * u, ink.withAlpha(0.7), true, 2 * u);
    }
}

void drawNeedle(CGPoint pivot, double R, double u, float value, const VUStyle& s, const Dial& d) {
    const double a = vuNeedleAngle(value, s.dbScale);
    cg().setShadow({2 * u, 3 * u}, 2.5 * u, Color::black(0.35));
    if (s.needleColor < 0 && s.needleAccent < 0) {
        radialLine(pivot, a, 0.35 * R, R + 14 * u, 1.5 * u, rgb(d.dark ? 0xF4EEE2 : 0x111111));
        if (s.bezel == 4)
            radialLine(pivot, a, 0.33 * R, 0.62 * R, 2.2 * u,
                       rgb(s.face == 6 ? 0x111111 : 0xB8261C));
    } else {
        radialLine(pivot, a, 0.62 * R, R + 14 * u, 2.6 * u, Color::black(0.55));
        radialLine(pivot, a, 0.62 * R, R + 14 * u, 1.6 * u,
                   rgb(s.needleColor < 0 ? 0x111111 : s.needleColor));
        radialLine(pivot, a, 0.33 * R, 0.64 * R, 2.4 * u,
                   rgb(s.needleAccent < 0 ? 0xB8261C : s.needleAccent));
    }
}

void drawRim(CGRect F, const Path& face, double u, const VUStyle& s) {
    Canvas& c = cg();
    const double w = F.size.width, h = F.size.height;
    if (s.bezel == 4) {
        const int32_t shade = s.face == 4 ? 0x03202E : (s.face >= 5 && s.face <= 7) ? 0 : 0x2A1A06;
        c.save();
        c.clip(face);
        for (int i = 0; i <= 6; ++i) {
            const double in = 1.1 * i * u;
            c.stroke(shieldPath(CGRectInset(F, in, in), std::max(10 * u - i * u, 1.0), 0.14 * w,
                                0.32 * h),
                     rgb(shade, 0.26 - 0.035 * i), {2.2 * u});
        }
        const CGPoint glint[] = {{F.origin.x + 0.66 * w, F.origin.y},
                                 {F.origin.x + w, F.origin.y},
                                 {F.origin.x + w, F.origin.y + 0.42 * h}};
        c.fillLinear(Path().addPolygon(glint, 3), Gradient(Color::white(0.3), Color::white(0)),
                     -135);
        c.restore();
        c.stroke(face, Color::black(0.75), {1.2 * u});
    } else if (s.bezel == 3) {
        c.save();
        c.clip(face);
        for (int i = 0; i < 6; ++i) {
            const double radius = 16 * u - i * u;
            c.stroke(Path::roundedRect(CGRectInset(F, 1.2 * i * u, 1.2 * i * u), radius, radius),
                     rgb(0x2A1A06, 0.22 - 0.035 * i), {2.4 * u});
        }
        c.restore();
        c.stroke(face, rgb(0x6B4F22), {1.4 * u});
        c.stroke(Path::roundedRect(CGRectInset(F, -2 * u, -2 * u), 18 * u, 18 * u),
                 Color::black(0.8), {1.2 * u});
    } else {
        c.stroke(face, Color::black(0.5), {1.2 * u});
    }
}

// Where the parts of a meter in r go.
struct Layout {
    double u;      // grid unit
    CGRect F;      // the face
    Path face;     // its outline
    CGPoint pivot; // of the needle, below the visible face
    double R;      // scale radius

    Layout(CGRect r, const VUStyle& s) : u(r.size.height / 156.0) {
        const double inset = s.bezel == 3   ? 0
                             : s.bezel == 4 ? 10 * u
                             : s.bezel == 1 ? 7 * u
                                            : 8 * u;
        F = CGRectInset(r, inset, inset);
        const double radius = s.bezel == 3 ? 16 * u : s.bezel == 4 ? 10 * u : 4 * u;
        face = s.bezel == 4 ? shieldPath(F, radius, 0.14 * F.size.width, 0.32 * F.size.height)
                            : Path::roundedRect(F, radius, radius);
        pivot = {F.origin.x + F.size.width / 2, F.origin.y + 1.32 * F.size.height};
        R = 1.02 * F.size.height;
    }
};

// Everything under the needle: frame, dial, scale, legends and title.
void drawDial(CGRect r, const VUStyle& s) {
    Canvas& c = cg();
    drawBezel(r, s.bezel, r.size.height / 156.0);
    const Layout g(r, s);
    const Dial d = dialFor(s.face);
    if (s.face == 4) {
        c.save();
        c.setShadow({0, 0}, 18 * g.u, rgb(0x22C3F0, 0.55));
        c.fill(g.face, rgb(0x1B9FD6));
        c.restore();
    }
    c.fillRadial(g.face, d.fill, d.centre);

    c.save();
    c.clip(g.face);
    drawScale(g.F, g.pivot, g.R, g.u, s, d);
    drawTitle(g.F, g.pivot.x, g.u, s, d);
    c.restore();
}

// The dial is most of the work (a blurred frame shadow, a gradient face, some forty marks and
// legends) and does not move with the needle, while a panel draws its meter every frame in the
// same place. So it is rendered once per look, size and sub-pixel position at the device's
// resolution and composited after that: the same picture, since compositing a group of layers
// source-over equals drawing them one by one.
bool drawDialCached(CGRect r, const VUStyle& s, VUDialCache& cache) {
    const auto at = devicePlacement(r);
    if (!at) return false;
    const VUDialKey key{r.size.width, r.size.height, at->scale, at->fx, at->fy, s};
    int margin = 0;
    const Bitmap* image = cache.find(key, margin);
    if (!image) {
        // Room for the widest shadow and glow: the amber plate's (blur 26u) reaches about 40u.
        Bitmap fresh = renderLayer(r, 48 * r.size.height / 156.0 + 3, *at, margin,
                                   [&](CGRect origin) { drawDial(origin, s); });
        if (!fresh.valid()) return false;
        image = cache.store(key, std::move(fresh), margin);
    }
    drawLayer(*image, *at, margin);
    return true;
}

// Everything over the dial: needle, glass and rim.
void drawOverDial(CGRect r, float value, const VUStyle& s) {
    Canvas& c = cg();
    const Layout g(r, s);
    c.save();
    c.clip(g.face);
    drawNeedle(g.pivot, g.R, g.u, value, s, dialFor(s.face));
    c.restore();

    c.save();
    c.clip(g.face);
    c.fillLinear(
        Path::oval(CGRectMake(g.F.origin.x - 30 * g.u, g.F.origin.y - 0.9 * g.F.size.height,
                              g.F.size.width + 60 * g.u, 1.35 * g.F.size.height)),
        Gradient(Color::white(0.22), Color::white(0)), 90);
    c.restore();

    drawRim(g.F, g.face, g.u, s);
}

} // namespace

float vuDeflection(float db, bool dbScale) {
    if (std::isnan(db)) return -0.03f;
    float m;
    if (!dbScale)
        m = (std::pow(10.0f, db / 20.0f) - 0.1f) / 1.3125376f;
    else
        m = db < -21.0f ? -0.05f : std::min(db, 0.5f) / 20.0f + 1.0f;
    return std::clamp(m, -0.03f, 1.04f);
}

double vuNeedleAngle(float db, bool dbScale) {
    return (78.0 * static_cast<double>(vuDeflection(db, dbScale)) - 39.0) * kDeg;
}

Path shieldPath(CGRect r, double radius, double cutX, double cutY) {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    const double chamfer = 0.45 * radius;
    Path p;
    p.moveTo({x + radius, y});
    p.arcTo({x + w, y}, {x + w, y + h - cutY}, radius);
    p.arcTo({x + w, y + h - cutY}, {x + w - cutX, y + h}, chamfer);
    p.arcTo({x + w - cutX, y + h}, {x + cutX, y + h}, chamfer);
    p.arcTo({x + cutX, y + h}, {x, y + h - cutY}, chamfer);
    p.arcTo({x, y + h - cutY}, {x, y}, chamfer);
    p.arcTo({x, y}, {x + radius, y}, radius);
    p.close();
    return p;
}

void drawVU(CGRect r, float value, const VUStyle& s) {
    drawDial(r, s);
    drawOverDial(r, value, s);
}

void drawVU(CGRect r, float value, const VUStyle& s, VUDialCache& dials) {
    if (!drawDialCached(r, s, dials)) drawDial(r, s);
    drawOverDial(r, value, s);
}

} // namespace zk::ui
