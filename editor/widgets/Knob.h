// Rotary knob and trim pot renderers, drawing into the current canvas. The plain calls keep
// nothing between calls; the panel's own knob call reuses style-5 bodies from a cache it owns.
#pragma once

#include "DeviceLayer.h"
#include "Primitives.h"

#include <cstdint>

namespace zk::ui {

// A stored style-5 body (every layer that does not move with the value): its radius, device
// scale, sub-pixel phase (to 1/32 pixel) and the colours it is drawn in (-1 none).
struct KnobBodyKey {
    double r, scale, fx, fy;
    int32_t face, ring, indicator;
    bool operator==(const KnobBodyKey&) const = default;
};
// The knob bodies reused between draws, kept by their owner.
using KnobBodyCache = LayerCache<KnobBodyKey, 16>;

// One knob with its scale. value is the position 0..1 (clamped for the pointer); labels is one
// legend per numbered mark or null (then `defaultMarks` unlabelled marks); halfSweep is half the
// pointer travel in degrees. capColor, faceColor, ringColor: style-dependent colours, -1 unset.
// bipolar: value arcs start at twelve o'clock. Keeps no state.
void drawKnob(CGPoint centre, double r, float value, const Labels* labels, double halfSweep,
              int capColor, int defaultMarks, int faceColor, int ringColor, bool bipolar);
// The same picture, a style-5 body reused from and stored in `bodies` (a picture at the
// device's resolution, placed to 1/32 pixel: no visible difference).
void drawKnob(CGPoint centre, double r, float value, const Labels* labels, double halfSweep,
              int capColor, int defaultMarks, int faceColor, int ringColor, bool bipolar,
              KnobBodyCache& bodies);

// The small screwdriver trim pot: 270° travel, 11 marks. Keeps no state.
void drawTrimPot(CGPoint centre, double r, float value);

// Pointer angle in radians from twelve o'clock, clockwise, for a value (clamped to 0..1).
double knobAngle(float value, double halfSweep);

} // namespace zk::ui
