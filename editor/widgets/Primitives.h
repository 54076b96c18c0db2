// Drawing primitives every renderer shares. They draw into the current canvas (`canvas()`)
// in panel points, y down.
#pragma once

#include "Canvas.h"
#include "Theme.h"

#include <string>
#include <string_view>
#include <vector>

namespace zk::ui {

// A control's legends; renderers take a pointer, where null means "no legends".
using Labels = std::vector<std::string>;

// sRGB colour from 0xRRGGBB (only the three low bytes count). Callers test for -1 first.
Color rgb(int32_t c, double alpha = 1.0);
Color silk();      // theme().silk at alpha 1
Color silkDim();   // theme().silk at alpha 0.5
Color tickColor(); // theme().tick, or silk when it is unset

// The current canvas (the graphics context of the draw).
Canvas& cg();

// Everything `block` paints casts a shadow `drop` points straight down with the given blur
// radius, black at `alpha`. The graphics state is saved before and restored after, so
// whatever the block sets (colour, clip, transform, shadow) does not leak out.
template <class F> void shadowed(double drop, double blur, double alpha, F&& block) {
    Canvas& c = cg();
    c.save();
    c.setShadow({0, drop}, blur, Color::black(alpha));
    block();
    c.restore();
}

// Strokes a–b with round caps.
void line(CGPoint a, CGPoint b, double width, Color color);
// Fills the circle of radius r at c with a linear gradient from → to at `angle` degrees.
void fillOval(CGPoint c, double r, Color from, Color to, double angle);

// The bold or regular face of the theme at `size`, else the system sans face (bold or medium).
Font font(double size, bool bold);
// The face named `fontName` at `size`, else the system sans face at regular weight.
Font fontNamed(std::string_view fontName, double size);

// Draws s centred on p (its measured box, the half-kern shift included) in font(size, bold),
// with `kern` points after every character. An empty string draws nothing.
void text(std::string_view s, CGPoint p, double size, Color color, bool bold, double kern);
// As `text`, in the face `fontName`, falling back to the regular system face.
void textFont(std::string_view s, std::string_view fontName, CGPoint p, double size, Color color,
              double kern);
// Where `text` puts the origin of the string's box (top-left), for a font already chosen.
CGPoint textBoxOrigin(std::string_view s, CGPoint p, const Font& f, double kern);

} // namespace zk::ui
