// The knob values as a saved state, for the formats whose hosts store an opaque byte string
// (CLAP, VST3). Little-endian throughout:
//   bytes 0-3   "TLKS"
//   bytes 4-7   format version (1)
//   bytes 8-11  number of entries that follow, N
//   then N entries of 8 bytes: parameter ID (32-bit), value (32-bit float)
// A reader takes the knobs it knows and skips other IDs, so a state of a later release with
// more knobs still loads; a state of a later format version is refused. Nothing in a refused
// state is applied.
#pragma once

#include "ParameterValues.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zk::plugin {

inline constexpr uint32_t kKnobStateVersion = 1;
inline constexpr size_t kKnobStateHeader = 12;
inline constexpr size_t kKnobStateEntry = 8;
// What saveKnobs writes; also the longest state a reader must be ready for is far larger
// (kKnobStateMaxEntries entries).
inline constexpr size_t kKnobStateSize = kKnobStateHeader + kKnobStateEntry * kKnobCount;
inline constexpr uint32_t kKnobStateMaxEntries = 256;
inline constexpr size_t kKnobStateMaxSize =
    kKnobStateHeader + kKnobStateEntry * kKnobStateMaxEntries;

enum class StateError {
    None,
    NotOurs,      // no magic: another plug-in's data, or garbage
    NewerVersion, // written by a later format version
    Damaged,      // cut short, too long, or a value that is not a number
};

// [any] The length of the whole state that starts with `header` (its first kKnobStateHeader
// bytes, or fewer when that is all there is), for a reader that must stop where the state ends
// (a stream may hold more after it); the error when the header alone shows it cannot load.
StateError knobStateLength(std::span<const uint8_t> header, size_t& length);
// [any] The knobs as they stand.
std::array<uint8_t, kKnobStateSize> saveKnobs(const ParameterValues& values);
// [main] Checks the whole state, then applies its knobs (clamped to their ranges); on any
// error nothing changes. A knob the state does not hold keeps its value.
StateError loadKnobs(std::span<const uint8_t> state, ParameterValues& values);
// The error in words, for a host's log.
const char* describe(StateError error);

} // namespace zk::plugin
