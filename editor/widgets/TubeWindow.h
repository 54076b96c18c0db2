// The lit vacuum-tube window of the panel face: a stateless painter into the current canvas.
#pragma once

#include <zkplatform/CoreGraphics.h>

namespace zk::ui {

// Draws the tube window into w. glow is the lamp level: 0.05 almost dark, 1 full glow
// (limited to 0..1; a non-finite level draws the tube dark).
void drawTube(CGRect w, double glow);

} // namespace zk::ui
