// The knob settings as the render command's flags, so a session can be rendered offline with
// the same sound: "--bass 3 --high 0 --surround 1.5 --tube 4".
#pragma once

#include "KnobOptions.h"

#include <array>
#include <string>

namespace zk::editor {

// The knobs in table order. Each value in the shortest decimal form that reads back as the
// same single-precision number.
std::string renderFlags(const std::array<float, tool::kKnobCount>& knobs);

} // namespace zk::editor
