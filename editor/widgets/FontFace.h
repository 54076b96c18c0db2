// Inside of Font::Face, shared by the font lookup and the canvas' text drawing.
#pragma once

#include "Canvas.h"

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk::ui {

struct Font::Face {
    FT_Face ft = nullptr; // owned by `cairo` (released with it)
    cairo_font_face_t* cairo = nullptr;
    std::string postscriptName;
    double unitsPerEm = 1000;
    double ascender = 0;  // font units, positive
    double descender = 0; // font units, positive

    ~Face();
    // Glyph index and advance (font units) of a character.
    uint32_t glyph(uint32_t codepoint) const;
    double advance(uint32_t glyphIndex) const;
};

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
void decodeUtf8(std::string_view s, std::vector<uint32_t>& out);

} // namespace zk::ui
