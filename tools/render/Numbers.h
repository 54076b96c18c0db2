// Numbers typed on the command line, read strictly: a plain decimal (an optional sign, digits,
// an optional fraction) and nothing else. No empty text, spaces, hex, exponents, "inf" or "nan",
// so a typo is refused instead of quietly becoming another value.
#pragma once

#include <optional>
#include <string>

namespace zk::render {

// The value of `text`, or nothing when it is not a plain finite decimal. "-0" reads as 0.
std::optional<double> parseDecimal(const std::string& text);

} // namespace zk::render
