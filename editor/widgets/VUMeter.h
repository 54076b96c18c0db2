// The moving-needle VU meter and the shield outline its frames use, drawn into the current
// canvas. The plain calls keep nothing between calls; the panel's own call reuses the dial from a
// cache it owns. Lengths of the meter are in units u = rect height / 156.
#pragma once

#include "Canvas.h"
#include "DeviceLayer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zk::ui {

// The meter's look. Member defaults are the panel's meter: a dark frame, a black dial, VU law.
struct VUStyle {
    int32_t bezel = 2;    // 1 chrome, 2 dark, 3 lit amber plate, 4 shield outline, else plain dark
    int32_t face = 5;     // dial colour 1..7, else cream
    bool dbScale = false; // false: VU law over -20..+3 dB; true: dB-linear over -20..0 dB
    std::string title = "TUBE";
    std::optional<std::string> titleFont = "Futura-Bold"; // none: the theme's bold face
    double titleSize = 13;                                // in u
    double titleKern = 2;                                 // in u
    std::optional<std::string> subtitle = "HARMONICS";
    bool boxedTitle = false;
    int32_t needleColor = -1;  // -1 unset
    int32_t needleAccent = -1; // -1 unset

    bool operator==(const VUStyle&) const = default;
};

// Deflection 0..1 of the needle for a level in dB, limited to -0.03..1.04 (the pinned rests).
// Non-finite levels: NaN and -inf rest left, +inf pins right.
float vuDeflection(float db, bool dbScale);
// Needle angle in radians from straight up, clockwise: (78·m − 39)°.
double vuNeedleAngle(float db, bool dbScale);

// A stored dial (everything under the needle): the meter's size, device placement and look.
struct VUDialKey {
    double width, height, scale, fx, fy;
    VUStyle style;
    bool operator==(const VUDialKey&) const = default;
};
// The dials a meter reuses between draws, kept by their owner.
using VUDialCache = LayerCache<VUDialKey, 8>;

// Draws the meter into r showing `value` dB. Keeps no state.
void drawVU(CGRect r, float value, const VUStyle& s);
// The same picture, the dial reused from and stored in `dials` (a picture at the device's
// resolution; the same pixels up to the 8-bit rounding of compositing it).
void drawVU(CGRect r, float value, const VUStyle& s, VUDialCache& dials);

// A rectangle with rounded top corners and chamfered bottom corners: the right edge runs down
// to cutY above the bottom, a chamfer meets the bottom edge cutX in from the side. Top corners
// are rounded with `radius`, the four chamfer corners with 0.45·radius.
Path shieldPath(CGRect r, double radius, double cutX, double cutY);

} // namespace zk::ui
