#include "DisplayScale.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zk::x11 {
namespace {

std::optional<double> wholeNumber(std::string_view text) {
    const std::string copy(text);
    if (copy.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<double> backingScaleOverride(const char* text) {
    if (text == nullptr) return std::nullopt;
    const auto value = wholeNumber(trimmed(text));
    if (!value || *value < kMinBackingScale || *value > kMaxBackingScale) return std::nullopt;
    return value;
}

double backingScaleFromResources(std::string_view resources) {
    // One "name:\tvalue" entry per line; the last Xft.dpi wins, as in the resource database.
    std::optional<double> dpi;
    while (!resources.empty()) {
        const size_t eol = resources.find('\n');
        std::string_view line = resources.substr(0, eol);
        resources.remove_prefix(eol == std::string_view::npos ? resources.size() : eol + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != "Xft.dpi")
            continue;
        if (const auto value = wholeNumber(trimmed(line.substr(colon + 1))); value && *value > 0)
            dpi = value;
    }
    if (!dpi) return 1.0;
    return std::clamp(*dpi / 96.0, kMinBackingScale, kMaxBackingScale);
}

} // namespace zk::x11
