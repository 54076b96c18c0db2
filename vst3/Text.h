// Text between our ASCII strings and the format's UTF-16 fields. [any]
#pragma once

#include "abi/Types.h"

#include <cstddef>

namespace zk::vst3 {

// `from` into `to` (capacity `cap` units, always terminated when cap > 0).
inline void copyText(char16* to, size_t cap, const char* from) {
    if (cap == 0) return;
    size_t i = 0;
    for (; from != nullptr && from[i] != 0 && i + 1 < cap; ++i)
        to[i] = static_cast<char16>(static_cast<unsigned char>(from[i]));
    to[i] = 0;
}
template <size_t N> void copyText(char16 (&to)[N], const char* from) {
    copyText(to, N, from);
}

// At most `max` units of `from` (up to its zero) into `to` (capacity `cap`, terminated): false
// for a unit that is not ASCII or text longer than `to` holds.
inline bool narrowText(const char16* from, size_t max, char* to, size_t cap) {
    if (from == nullptr || cap == 0) return false;
    size_t i = 0;
    for (; i < max && from[i] != 0; ++i) {
        if (from[i] >= 0x80 || i + 1 >= cap) return false;
        to[i] = static_cast<char>(from[i]);
    }
    to[i] = 0;
    return true;
}

} // namespace zk::vst3
