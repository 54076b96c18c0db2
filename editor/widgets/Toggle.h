// The bat-handle toggle switch: a stateless renderer into the current canvas.
#pragma once

#include "Primitives.h"

namespace zk::ui {

// The switch at `centre` with a legend above and below; `on` puts the lever down and
// emphasises the lower legend. s scales the whole switch.
void drawToggle(CGPoint centre, bool on, std::string_view upLabel, std::string_view downLabel,
                double s);

} // namespace zk::ui
