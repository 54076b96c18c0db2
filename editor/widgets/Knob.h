// Rotary knob and trim pot renderers: stateless, drawing into the current canvas.
#pragma once

#include "Primitives.h"

namespace zk::ui {

// One knob with its scale. value is the position 0..1 (clamped for the pointer); labels is one
// legend per numbered mark or null (then `defaultMarks` unlabelled marks); halfSweep is half the
// pointer travel in degrees. capColor, faceColor, ringColor: style-dependent colours, -1 unset.
// bipolar: value arcs start at twelve o'clock.
void drawKnob(CGPoint centre, double r, float value, const Labels* labels, double halfSweep,
              int capColor, int defaultMarks, int faceColor, int ringColor, bool bipolar);

// The small screwdriver trim pot: 270° travel, 11 marks.
void drawTrimPot(CGPoint centre, double r, float value);

// Pointer angle in radians from twelve o'clock, clockwise, for a value (clamped to 0..1).
double knobAngle(float value, double halfSweep);

} // namespace zk::ui
