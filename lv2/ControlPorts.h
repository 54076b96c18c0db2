// The control ports of both plug-ins: indices and symbols. What the plug-in and its UI share.
// Indices and symbols are stable: hosts save port values by index and symbol. The knobs' and
// the meter's port index is their parameter ID, for these five only: ports never move, so a
// parameter added later gets a port after all of today's (ARCHITECTURE.md, "Adding a
// parameter").
#pragma once

#include "Parameters.h"

#include <cstdint>

namespace zk::lv2 {

enum Port : uint32_t {
    kPortBass = 0,
    kPortHigh = 1,
    kPortSurround = 2,
    kPortTube = 3,
    kPortTubeMeter = 4, // output: the effect's meter parameter
    kPortLatency = 5,   // output: the reported latency in frames
    kPortEnabled = 6,   // input: the host's bypass switch (0 bypasses)
    kFirstAudioPort = 7,
};
inline constexpr uint32_t kKnobCount = plugin::kKnobCount;
static_assert(kPortTubeMeter == plugin::kMeterId && kKnobCount == kPortTubeMeter,
              "a new parameter needs a port after the audio ports, not a new index here");

// The port of a parameter of the table, by ID.
constexpr uint32_t portOf(uint32_t id) {
    return id;
}

// Symbols of the control ports, by index: the table's for its parameters.
inline constexpr const char* kControlSymbols[kFirstAudioPort] = {plugin::kParams[0].symbol,
                                                                 plugin::kParams[1].symbol,
                                                                 plugin::kParams[2].symbol,
                                                                 plugin::kParams[3].symbol,
                                                                 plugin::kParams[4].symbol,
                                                                 "latency",
                                                                 "enabled"};

// The enabled switch's range: off 0, on 1, on by default.
inline constexpr float kEnabledDefault = 1.0f;

} // namespace zk::lv2
