// The pointer-shaped rotary selector: a stateless renderer into the current canvas.
#pragma once

#include "Primitives.h"

namespace zk::ui {

// The selector of radius r pointing at position `index` of `labels` (null: no legends), the
// positions spread evenly over ±halfSweep degrees. An index outside the labels points beyond
// the printed positions on the same spacing and emphasises no legend.
void drawSelector(CGPoint centre, double r, int index, const Labels* labels, double halfSweep);

// Angle in radians (from twelve o'clock, clockwise) of position i among n.
double selectorAngle(int i, int n, double halfSweep);

} // namespace zk::ui
