// The panel's theme (colours, fonts, style switches) and the process-wide appearance settings
// that every renderer reads. Main thread only; unsynchronised by design.
#pragma once

#include <zkplatform/CoreGraphics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zk::ui {

// A font name shared by every copy of the theme (copying a theme does not copy the text).
using FontNameRef = std::shared_ptr<const std::string>;
inline FontNameRef fontNameRef(std::string name) {
    return std::make_shared<const std::string>(std::move(name));
}

// Colours are 0xRRGGBB; a negative value means "not set".
struct Theme {
    int32_t silk = 0xE9DFC6;         // legend ink
    int32_t accent = 0xF0B04A;       // readouts, lit legends, style-9 arc
    int32_t led = 0xF0B04A;          // lit LED
    int32_t knobTop = 0x34343A;      // body gradient of knob styles 0, 2, 3
    int32_t knobBottom = 0x060606;   //
    int32_t capTop = 0x48484E;       // cap gradient of the classic styles, style 9 body
    int32_t capBottom = 0x111114;    //
    int32_t pointer = 0xE9DFC6;      // knob pointer line
    int32_t buttonTop = 0x4A4B50;    // LED button and unlit radio face
    int32_t buttonBottom = 0x1A1B1E; //
    int32_t radioLabel = -1;         // unselected radio legend; -1 = silk
    int32_t knobStyle = 0;           // knob body style 0..11
    FontNameRef fontName = fontNameRef("Futura-Medium");
    FontNameRef boldFontName = fontNameRef("Futura-Bold");
    int32_t tick = -1;        // scale marks; -1 = silk
    int32_t minorTicks = 0;   // minor marks between numbered marks
    int32_t buttonStyle = 0;  // LED button style 0..6
    bool valueGlow = false;   // knob readouts glow in the accent colour
    bool pointerLine = false; // style 5 with an indicator colour: ring and line pointer
    bool dotTicks = false;    // numbered marks are dots
    int32_t arc = -1;         // style-5 value arc colour; -1 = none
    bool arcFromRing = false; // the value arc takes the control's ring colour
    bool ledGlow = true;      // lit LEDs glow
};

// The one theme of the process, created on first use with the defaults above.
Theme& theme();

// Whether the panel view reports itself opaque.
bool& panelOpaque();
// Border colour of the LED button being drawn; -1 outside such a draw.
int32_t& ledBorderColor();

// Extension points: a host product may paint a control from images and return true, and the
// renderer then skips its own body. Empty in this product.
// (centre, radius, position on a ±135° travel, capColor)
using KnobImageHook = std::function<bool(CGPoint, double, float, int)>;
// (rect, lit, legend, size factor)
using ButtonImageHook = std::function<bool(CGRect, bool, std::string_view, double)>;
KnobImageHook& knobImageHook();
ButtonImageHook& buttonImageHook();

} // namespace zk::ui
