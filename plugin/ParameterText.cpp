#include "ParameterText.h"

#include "ParameterValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zk::plugin {
namespace {

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool endsWithUnit(std::string_view s, std::string_view unit) {
    if (unit.empty() || s.size() < unit.size()) return false;
    const std::string_view tail = s.substr(s.size() - unit.size());
    for (size_t i = 0; i < unit.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(tail[i]) != lower(unit[i])) return false;
    }
    return true;
}

} // namespace

size_t formatValue(uint32_t id, double value, char* out, size_t capacity) {
    if (id >= kParamCount || capacity == 0) return 0;
    const ParamInfo& p = kParams[id];
    const char* unit = unitText(p.unit);
    const int n = p.isMeter() ? std::snprintf(out, capacity, "%.1f %s", value, unit)
                              : std::snprintf(out, capacity, "%.2f", value);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    return std::min(static_cast<size_t>(n), capacity - 1);
}

std::optional<double> parseValue(uint32_t id, std::string_view text) {
    if (id >= kParamCount) return std::nullopt;
    const ParamInfo& p = kParams[id];
    const std::string_view unit = unitText(p.unit);
    std::string_view s = trimmed(text);
    if (endsWithUnit(s, unit)) s = trimmed(s.substr(0, s.size() - unit.size()));
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, error] =
        std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return static_cast<double>(clampedValue(id, static_cast<float>(v)));
}

} // namespace zk::plugin
