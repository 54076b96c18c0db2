// A row (or column) of illuminated push buttons of which one, or all, are lit: a stateless
// renderer into the current canvas.
#pragma once

#include "Primitives.h"

namespace zk::ui {

// One button per label, centred as a group on `centre`. With lastLightsAll, selecting the last
// button lights them all. s scales the buttons; widthFactor widens them (and a horizontal pitch).
void drawRadioRow(CGPoint centre, int selected, const Labels* labels, bool lastLightsAll,
                  bool vertical, double s, double widthFactor);

} // namespace zk::ui
