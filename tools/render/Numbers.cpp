#include "render/Numbers.h"

#include <cmath>
#include <cstdlib>

namespace zk::render {
namespace {

bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Skips a run of digits from `at`; returns how many there were.
size_t digits(const std::string& text, size_t& at) {
    const size_t start = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at - start;
}

} // namespace

std::optional<double> parseDecimal(const std::string& text) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits(text, at) == 0) return std::nullopt;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (digits(text, at) == 0) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    // The shape is checked above; strtod (in the "C" locale the tool runs in) only converts.
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt; // more digits than a double holds
    return value + 0.0;                             // -0 becomes 0
}

} // namespace zk::render
