// The backing scale of a display: device pixels per view point. X11 has no such notion; the
// desktop states its text resolution in the X resources (Xft.dpi, 96 being 1:1), and a user or
// a test may fix the scale with the environment variable ZK_BACKING_SCALE.
#pragma once

#include <optional>
#include <string_view>

namespace zk::x11 {

inline constexpr double kMinBackingScale = 0.5;
inline constexpr double kMaxBackingScale = 4.0;

// The value of ZK_BACKING_SCALE when it is a whole decimal number within the limits above;
// anything else (unset, empty, text, out of range) is ignored.
std::optional<double> backingScaleOverride(const char* text);

// Xft.dpi / 96 from the text of the X resource database (the RESOURCE_MANAGER property), or 1
// when it names no usable resolution. The result is limited to the range above.
double backingScaleFromResources(std::string_view resources);

} // namespace zk::x11
