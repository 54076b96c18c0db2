// A parameter's value as text in its unit, and typed text back to a value, for hosts that show
// and edit values as text (CLAP, VST3). Locale-independent; no allocation. [any]
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zk::plugin {

// "2.50" for a knob, "-12.3 dB" for the meter, into `out` (always terminated when capacity is
// not 0). The number of characters written; 0 for an ID outside the table.
size_t formatValue(uint32_t id, double value, char* out, size_t capacity);
// A decimal number, with or without the parameter's unit ("2.5", " -12 dB "), as a value in
// the parameter's range (clamped). Nothing for text that is not such a number, or an ID
// outside the table.
std::optional<double> parseValue(uint32_t id, std::string_view text);

} // namespace zk::plugin
