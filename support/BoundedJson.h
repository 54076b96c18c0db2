// JSON parsing for text from outside the process (the defaults file, a downloaded manifest):
// never throws, and refuses nesting deep enough to exhaust the stack of the recursive code that
// later copies or writes the value.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace zk::support {

// The value `text` holds, or nothing when it is not JSON or nests arrays and objects more than
// `maxDepth` levels deep (a top-level object is level 1). Any thread.
std::optional<nlohmann::json> parseBoundedJson(std::string_view text, int maxDepth);

// Whether `value` nests arrays and objects at most `maxDepth` levels deep (without recursing).
bool nestsWithin(const nlohmann::json& value, int maxDepth);

} // namespace zk::support
