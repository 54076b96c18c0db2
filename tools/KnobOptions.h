// The knobs on the command line, in table order, from the plug-in's table: the options render
// and snapshot take, what the editor prints for render, and their help text. Knob `n` (0 to
// kKnobCount - 1) is parameter plugin::kKnobIds[n].
#pragma once

#include "Parameters.h"

#include <array>
#include <cstdio>
#include <string>

namespace zk::tool {

inline constexpr uint32_t kKnobCount = plugin::kKnobCount;

// Knob `n`'s entry in the table.
constexpr const plugin::ParamInfo& knob(uint32_t n) {
    return plugin::kParams[plugin::kKnobIds[n]];
}

// "--bass", "--high", ...
inline constexpr std::array<const char*, kKnobCount> kKnobOptions = [] {
    std::array<const char*, kKnobCount> options{};
    for (uint32_t n = 0; n < kKnobCount; ++n)
        options[n] = knob(n).option;
    return options;
}();

// "BASS knob, 0 to 6 (default 0)".
inline std::string knobHelp(uint32_t n) {
    const plugin::ParamInfo& p = knob(n);
    char text[96];
    std::snprintf(text, sizeof text, "%s knob, %g to %g (default %g)", p.name,
                  static_cast<double>(p.minValue), static_cast<double>(p.maxValue),
                  static_cast<double>(p.defaultValue));
    return text;
}

// The value's name in the help's synopsis: the knob's initial ("B" for BASS).
inline std::string knobTypeName(uint32_t n) {
    return std::string(1, knob(n).name[0]);
}

} // namespace zk::tool
