// The knobs on the command line, in parameter order, from the plug-in's table: the options
// render and snapshot take, what the editor prints for render, and their help text.
#pragma once

#include "Parameters.h"

#include <array>
#include <cstdio>
#include <string>

namespace zk::tool {

inline constexpr uint32_t kKnobCount = plugin::kKnobCount;

// "--bass", "--high", ... by parameter ID.
inline constexpr std::array<const char*, kKnobCount> kKnobOptions = [] {
    std::array<const char*, kKnobCount> options{};
    for (uint32_t id = 0; id < kKnobCount; ++id)
        options[id] = plugin::kParams[id].option;
    return options;
}();

// "BASS knob, 0 to 6 (default 0)".
inline std::string knobHelp(uint32_t id) {
    const plugin::ParamInfo& p = plugin::kParams[id];
    char text[96];
    std::snprintf(text, sizeof text, "%s knob, %g to %g (default %g)", p.name,
                  static_cast<double>(p.minValue), static_cast<double>(p.maxValue),
                  static_cast<double>(p.defaultValue));
    return text;
}

// The value's name in the help's synopsis: the knob's initial ("B" for BASS).
inline std::string knobTypeName(uint32_t id) {
    return std::string(1, plugin::kParams[id].name[0]);
}

} // namespace zk::tool
