/*
 * Supplies the small drawing helpers: colours from the theme, lines, filled circles and centred
 * legends. text and textFont first settle on a font, then share drawCentred, which places the
 * measured box around the point and lowers the pen to the baseline.
 */
#include "Primitives.h"

namespace zk::ui {

Color rgb(int32_t c, double alpha) {
    return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0, alpha};
}

Color silk() {
    return rgb(theme().silk, 1.0);
}
Color silkDim() {
    return rgb(theme().silk, 0.5);
}
Color tickColor() {
    return theme().tick >= 0 ? rgb(theme().tick, 1.0) : silk();
}

Canvas& cg() {
    return canvas();
}

void line(CGPoint a, CGPoint b, double width, Color color) {
    cg().stroke(Path::segment(a, b), color, {width, LineCap::Round, LineJoin::Miter});
}

void fillOval(CGPoint c, double r, Color from, Color to, double angle) {
    cg().fillLinear(Path::circle(c, r), Gradient(from, to), angle);
}

Font font(double size, bool bold) {
    const Theme& t = theme();
    const FontNameRef& name = bold ? t.boldFontName : t.fontName;
    // A theme font name may be null, and a named face may not be found; both end in the system
    // face.
    auto face = name ? Font::findFace(*name) : nullptr;
    if (!face) face = Font::systemFace(bold ? Font::kBold : Font::kMedium);
    return Font(std::move(face), size);
}

Font fontNamed(std::string_view fontName, double size) {
    auto face = Font::findFace(fontName);
    if (!face) face = Font::systemFace(Font::kRegular);
    return Font(std::move(face), size);
}

CGPoint textBoxOrigin(std::string_view s, CGPoint p, const Font& f, double kern) {
    const double w = f.measure(s, kern);
    const double h = f.lineHeight();
    // Kerning also follows the last character, so half of it is given back to centre the visible
    // glyphs: with w = 40, kern = 4 and p.x = 100 the box starts at 82.
    return {p.x - w / 2 + kern / 2, p.y - h / 2};
}

namespace {
void drawCentred(std::string_view s, CGPoint p, const Font& f, Color color, double kern) {
    if (s.empty() || !f.valid()) return;
    const CGPoint o = textBoxOrigin(s, p, f, kern);
    // The box's origin is its top-left corner; glyphs sit on the baseline one ascent below.
    cg().drawText(s, {o.x, o.y + f.ascent()}, f, color, kern);
}
} // namespace

void text(std::string_view s, CGPoint p, double size, Color color, bool bold, double kern) {
    // Tested here too, so that no face is looked up for an empty legend.
    if (s.empty()) return;
    drawCentred(s, p, font(size, bold), color, kern);
}

void textFont(std::string_view s, std::string_view fontName, CGPoint p, double size, Color color,
              double kern) {
    if (s.empty()) return;
    drawCentred(s, p, fontNamed(fontName, size), color, kern);
}

} // namespace zk::ui
