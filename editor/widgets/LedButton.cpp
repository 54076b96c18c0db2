// LED button looks. L is the theme's led colour, s the scale factor.
#include "LedButton.h"

#include <algorithm>
#include <cmath>

namespace zk::ui {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Read from the theme at each call, so a theme change shows at the next draw.
Color led() {
    return rgb(theme().led);
}
Color withWhite(Color c, double f) {
    return c.blended(f, Color::white());
}
Color withBlack(Color c, double f) {
    return c.blended(f, Color::black());
}

// Shared by the two key styles and the image hook, so a hooked picture is offered the same 32 by
// 20 area, scaled by s, as a drawn key.
CGRect keyRect(CGPoint c, double s) {
    return CGRectMake(c.x - 16 * s, c.y - 10 * s, 32 * s, 20 * s);
}

// Takes half the side, so adding 3 * s to it widens the square by that much on every side.
CGRect squareAround(CGPoint c, double half) {
    return CGRectMake(c.x - half, c.y - half, 2 * half, 2 * half);
}

// Radial wedges of a spun-metal cap, `count` of them out to `reach`, each white at the alpha
// `alphaOf(angle)` of its leading edge. Clipped to the cap by the caller.
template <class F> void spunTexture(CGPoint c, double reach, int count, F&& alphaOf) {
    // Angles start at twelve o'clock and run clockwise. Each wedge has one flat alpha, so the
    // count sets how fine the shading is. Callers pass a reach 1 beyond the cap, which keeps the
    // straight outer edges of the wedges outside the clip circle.
    Canvas& cv = cg();
    for (int i = 1; i <= count; ++i) {
        const double a0 = 2 * kPi * (i - 1) / count;
        const double a1 = 2 * kPi * i / count;
        const CGPoint wedge[] = {c,
                                 {c.x + reach * std::sin(a0), c.y - reach * std::cos(a0)},
                                 {c.x + reach * std::sin(a1), c.y - reach * std::cos(a1)}};
        cv.fill(Path().addPolygon(wedge, 3), Color::white(alphaOf(a0)));
    }
}

// The centred legend under a key (styles 0, 3 and the hooked picture).
void legendBelow(CGPoint c, std::string_view label, double dy, double size, Color ink, bool bold,
                 double kern) {
    text(label, {c.x, c.y + dy}, size, ink, bold, kern);
}

void styleKey(CGPoint c, bool lit, std::string_view label, double s) {
    Canvas& cv = cg();
    const Theme& th = theme();
    const Color L = led();
    const Path key = Path::roundedRect(keyRect(c, s), 3 * s, 3 * s);
    cv.fillLinear(key, Gradient(rgb(th.buttonTop), rgb(th.buttonBottom)), -90);
    cv.stroke(key, Color::black(0.8), {1});
    // The glow fades to the same colour at zero alpha, so only its opacity changes. With a radius
    // of 12 * s it spills 2 * s past the key's top and bottom edges. It is painted before the
    // light so that the light stays crisp on top.
    if (lit && th.ledGlow)
        cv.fillRadial(Path::circle(c, 12 * s), Gradient(L.withAlpha(0.55), L.withAlpha(0)), {0, 0});
    cv.fillRadial(Path::circle(c, 3.8 * s),
                  lit ? Gradient(withWhite(L, 0.6), L)
                      : Gradient(withBlack(L, 0.7), withBlack(L, 0.85)),
                  {-0.3, 0.3});
    // The offset shrinks with s, but the text stops shrinking at 0.9: at s = 0.5 the legend is 7.2
    // high instead of 4, which keeps it readable. The other styles use the same floor.
    legendBelow(c, label, 20 * s, std::max(s, 0.9) * 8, lit ? silk() : silkDim(), true, 0.6);
}

void styleRound(CGPoint c, bool lit, std::string_view label, double s) {
    Canvas& cv = cg();
    const Color L = led();
    const double R = 17 * s;
    shadowed(3 * s, 7 * s, 0.7, [&] { fillOval(c, R + 3 * s, rgb(0x3A3B40), rgb(0x0E0F11), -90); });
    // Runs dark to light, against the light to dark of the bezel beneath, which makes the ring's
    // seat look sunken.
    fillOval(c, R + 1.5 * s, rgb(0x0A0A0B), rgb(0x2A2B2E), -90);

    cv.save();
    // The shadow with zero offset acts as a halo around the ring. It belongs to the saved state,
    // so the restore after the stroke keeps it off the cap.
    if (lit && theme().ledGlow) cv.setShadow({0, 0}, 12 * s, L.withAlpha(0.95));
    // The band spans 14.2 to 17.4 times s, outside the cap's edge at about 12.6. Unlit, it is a
    // darkened led colour instead of grey.
    cv.stroke(Path::circle(c, R - 1.2 * s), lit ? withWhite(L, 0.25) : withBlack(L, 0.8),
              {3.2 * s});
    cv.restore();

    const double cap = 0.74 * R;
    fillOval(c, cap, rgb(0x5A5C62), rgb(0x1A1B1E), -90);
    cv.save();
    cv.clip(Path::circle(c, cap));
    // Two opposite bright streaks at -45 and 135 degrees, where alpha reaches 0.25. Between them
    // it falls to 0.03, so the texture never vanishes entirely.
    spunTexture(c, cap + 1, 72, [](double a) {
        return std::pow(std::abs(std::cos(a + kPi / 4)), 6) * 0.22 + 0.03;
    });
    cv.restore();
    cv.stroke(Path::circle(c, cap), Color::black(0.7), {1});
    legendBelow(c, label, R + 14 * s, std::max(s, 0.9) * 9, silk().withAlpha(lit ? 1.0 : 0.5), true,
                0.8);
}

void stylePad(CGPoint c, bool lit, std::string_view label, double s) {
    Canvas& cv = cg();
    const Color L = led();
    const double P = 15 * s;
    shadowed(2 * s, 4 * s, 0.7, [&] {
        // The frame is 3 * s wider than the pad on each side and carries the drop shadow, leaving
        // the pad's own shadow slot free for the glow.
        cv.fillLinear(Path::roundedRect(squareAround(c, P + 3 * s), 3 * s, 3 * s),
                      Gradient(rgb(0x2A2C30), rgb(0x08090A)), -90);
    });
    const CGRect padRect = squareAround(c, P);
    const Path pad = Path::roundedRect(padRect, 2 * s, 2 * s);
    cv.save();
    if (lit && theme().ledGlow) cv.setShadow({0, 0}, 16 * s, L.withAlpha(0.95));
    // The unlit pad is neutral grey with no trace of the led colour, unlike the lights of the
    // plain key and the round buttons.
    cv.fillLinear(pad,
                  lit ? Gradient(withWhite(L, 0.75), withWhite(L, 0.25))
                      : Gradient(rgb(0xBFC0BE), rgb(0x8E908E)),
                  -90);
    cv.restore();
    // A white hot spot over the middle three quarters of the pad, drawn after the restore so that
    // it casts no glow of its own.
    if (lit)
        cv.fillRadial(Path::oval(CGRectInset(padRect, 0.25 * P, 0.25 * P)),
                      Gradient(Color::white(0.85), Color::clear()), {0, 0});
    cv.stroke(pad, Color::black(0.5), {0.8});
    legendBelow(c, label, P + 13 * s, std::max(s, 0.9) * 8.5, silk(), true, 0.5);
}

void styleBorderedKey(CGPoint c, bool lit, std::string_view label, double s) {
    Canvas& cv = cg();
    const Theme& th = theme();
    const Color L = led();
    const Path key = Path::roundedRect(keyRect(c, s), 3 * s, 3 * s);
    shadowed(s, 2.5 * s, 0.35,
             [&] { cv.fillLinear(key, Gradient(rgb(th.buttonTop), rgb(th.buttonBottom)), -90); });
    // A negative value means no border colour is set and gives a thin dark outline of fixed width.
    // A set colour gets a wider border that scales with the button.
    const int32_t border = ledBorderColor();
    if (border < 0)
        cv.stroke(key, Color::black(0.55), {0.8});
    else
        cv.stroke(key, rgb(border), {1.6 * s});

    // The bezel extends 1.2 * s beyond the light and shades from dark to light, so the light
    // appears recessed.
    fillOval(c, 5.4 * s, rgb(0x2A2C30), rgb(0x8A8D92), -90);
    const double lr = 4.2 * s;
    cv.fillRadial(Path::circle(c, lr),
                  lit ? Gradient(withWhite(L, 0.55), L) : Gradient(rgb(0x3A3D40), rgb(0x1A1C1E)),
                  {-0.3, 0.3});
    // The reflection stays on the unlit light at 0.18 alpha, so it still looks like glass.
    cv.fillLinear(Path::oval(CGRectMake(c.x - 0.6 * lr, c.y - 0.75 * lr, 0.9 * lr, 0.7 * lr)),
                  Gradient(Color::white(lit ? 0.7 : 0.18), Color::clear()), -90);
    legendBelow(c, label, 20 * s, std::max(s, 0.9) * 8, lit ? silk() : silkDim(), true, 0.6);
}

void styleSlide(CGPoint c, bool lit, std::string_view label, double s) {
    Canvas& cv = cg();
    const Color L = led();
    const Path track =
        Path::roundedRect(CGRectMake(c.x - 22 * s, c.y - 11 * s, 44 * s, 22 * s), 11 * s, 11 * s);
    cv.fillLinear(track,
                  lit ? Gradient(withBlack(L, 0.55), withBlack(L, 0.35))
                      : Gradient(rgb(0x141619), rgb(0x23262A)),
                  -90);
    cv.stroke(track, Color::black(0.7), {1});
    // The track's rounded ends have their centres 11 * s from the middle, exactly where the knob
    // stops. Its radius of 8 * s therefore leaves an even margin of 3 * s around the end.
    const CGPoint knob{lit ? c.x + 11 * s : c.x - 11 * s, c.y};
    if (lit)
        fillOval(knob, 8 * s, withWhite(L, 0.45), L, -90);
    else
        fillOval(knob, 8 * s, rgb(0x6A6E73), rgb(0x3A3D41), -90);
    legendBelow(c, label, 24 * s, std::max(s, 0.9) * 8.5, lit ? silk() : silkDim(), false, 0.6);
}

void stylePill(CGPoint c, bool lit, std::string_view label, double s) {
    Canvas& cv = cg();
    const Theme& th = theme();
    const Color L = led();
    const Path pill =
        Path::roundedRect(CGRectMake(c.x - 19 * s, c.y - 10 * s, 38 * s, 20 * s), 10 * s, 10 * s);
    cv.fill(pill, lit ? withBlack(L, 0.5) : rgb(th.buttonBottom));
    cv.stroke(pill, Color::white(0.08), {1});
    // Same geometry as the slide switch: the end centres lie at 19 - 10 = 9 times s, and a light
    // of radius 7 * s keeps a margin of 3 * s.
    const CGPoint light{lit ? c.x + 9 * s : c.x - 9 * s, c.y};
    if (lit)
        fillOval(light, 7 * s, withWhite(L, 0.35), L, -90);
    else
        fillOval(light, 7 * s, rgb(0x5A6068), rgb(0x3E434A), -90);

    // Left-aligned legend, vertically centred on the button.
    if (label.empty()) return;
    const Font f = font(std::max(s, 0.9) * 8.5, true);
    // The text is placed by its baseline, so the line box is centred first and the ascent added.
    // With a line height of 12 and an ascent of 9, the top is 6 above the centre and the baseline
    // 3 below it.
    const double top = c.y - f.lineHeight() / 2;
    // Starting at 29 * s leaves 10 * s between the pill's right edge and the text.
    cv.drawText(label, {c.x + 29 * s, top + f.ascent()}, f,
                lit ? rgb(th.accent) : silk().withAlpha(0.5), 1.2);
}

void styleSilver(CGPoint c, bool lit, std::string_view label, double s) {
    Canvas& cv = cg();
    const Color L = led();
    const double R = 17 * s;
    shadowed(3 * s, 7 * s, 0.75,
             [&] { fillOval(c, R + 3 * s, rgb(0xE4E5E8), rgb(0x55575C), -60); });
    fillOval(c, R + 0.8 * s, rgb(0x0A0A0B), rgb(0x1E1F22), -90);
    const Path ring = Path::circle(c, R - 2.4 * s);
    // Covers 12.9 to 16.3 times s, between the cap's edge at about 11.2 and the dark seat's at
    // 17.8.
    cv.stroke(ring, lit ? L : withBlack(L, 0.78), {3.4 * s});
    if (lit) {
        const Path halo = Path::circle(c, R + 0.5 * s);
        cv.save();
        cv.clip(halo);
        // Transparent at the inside, strongest at 0.8 of the halo's radius, which is 14 * s and
        // close to the ring's centre line at 14.6 * s, then weaker towards the rim. The thin pale
        // stroke that follows forms the ring's bright core.
        cv.fillRadial(
            halo,
            Gradient{{L.withAlpha(0), 0.45}, {L.withAlpha(0.85), 0.8}, {L.withAlpha(0.25), 1.0}},
            {0, 0});
        cv.stroke(ring, withWhite(L, 0.6), {s});
        cv.restore();
    }
    const double cap = 0.66 * R;
    // Must follow the halo, whose inner part reaches under the cap and is hidden by it.
    shadowed(s, 2.5 * s, 0.8, [&] { fillOval(c, cap, rgb(0xE6E7EA), rgb(0x85878C), -60); });
    cv.save();
    cv.clip(Path::circle(c, cap));
    // The streaks lie at -40 and 140 degrees. With no constant added, alpha drops from 0.5 to
    // almost nothing between them, a harder contrast than on the round button.
    spunTexture(c, cap + 1, 90,
                [](double a) { return std::pow(std::abs(std::cos(a + 40 * kPi / 180)), 8) * 0.5; });
    cv.restore();
    cv.stroke(Path::circle(c, cap), Color::black(0.6), {1});
    legendBelow(c, label, R + 14 * s, std::max(s, 0.9) * 9, silk().withAlpha(lit ? 1.0 : 0.5), true,
                0.8);
}

} // namespace

void drawLedButton(CGPoint centre, bool lit, std::string_view label, double s) {
    // The hook runs only if one is set, and a true result means it has drawn the body. It receives
    // an empty label because the legend is drawn here; on false, the theme's own style is drawn in
    // full.
    if (const auto& hook = buttonImageHook();
        hook && hook(keyRect(centre, s), lit, std::string_view{}, s)) {
        legendBelow(centre, label, 20 * s, std::max(s, 0.9) * 8, silk().withAlpha(lit ? 1.0 : 0.5),
                    true, 0.6);
        return;
    }
    // Every style takes the same arguments and draws its own legend, so a new look needs just a
    // function and a case. The default keeps an unknown value from leaving the button blank.
    switch (theme().buttonStyle) {
    case 1:
        styleRound(centre, lit, label, s);
        break;
    case 2:
        stylePad(centre, lit, label, s);
        break;
    case 3:
        styleBorderedKey(centre, lit, label, s);
        break;
    case 4:
        styleSlide(centre, lit, label, s);
        break;
    case 5:
        stylePill(centre, lit, label, s);
        break;
    case 6:
        styleSilver(centre, lit, label, s);
        break;
    default:
        styleKey(centre, lit, label, s);
        break;
    }
}

} // namespace zk::ui
