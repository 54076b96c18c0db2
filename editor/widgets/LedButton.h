// The on/off push button with an indicator light, in the seven looks the theme's `buttonStyle`
// chooses from: a stateless renderer into the current canvas.
#pragma once

#include "Primitives.h"

namespace zk::ui {

// Looks: 0 rectangular key with a central light (also any value outside 0..6), 1 round button
// with a light ring and spun cap, 2 square pad, 3 key with a bezelled light and a coloured
// border (`ledBorderColor()`), 4 slide switch, 5 pill with a sliding light and the legend to
// its right, 6 silver round button with a glowing ring. `buttonImageHook()` may take over the
// body, leaving only the legend to this renderer.
void drawLedButton(CGPoint centre, bool lit, std::string_view label, double s);

} // namespace zk::ui
