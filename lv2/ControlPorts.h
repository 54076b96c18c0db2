// The control ports both plug-ins share: indices and symbols. Indices and symbols are stable:
// hosts save port values by index and symbol. Parameters 0 to 4 (the four knobs and the meter)
// have the port of their ID; a parameter added later gets a port after the audio ports of each
// plug-in (Ports.h), so no port ever moves.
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
// The parameters whose port index is their ID; the rest follow the audio ports.
inline constexpr uint32_t kParamsBeforeAudio = 5;
static_assert(plugin::kParamCount >= kParamsBeforeAudio && plugin::kMeterId == kPortTubeMeter &&
                  plugin::paramId("bass") == kPortBass && plugin::paramId("tube") == kPortTube,
              "the first five parameters keep their ports forever");

inline constexpr uint32_t kKnobCount = plugin::kKnobCount;

// Symbols of the ports before the audio ports, by index: the table's for its parameters.
inline constexpr const char* kControlSymbols[kFirstAudioPort] = {plugin::kParams[0].symbol,
                                                                 plugin::kParams[1].symbol,
                                                                 plugin::kParams[2].symbol,
                                                                 plugin::kParams[3].symbol,
                                                                 plugin::kParams[4].symbol,
                                                                 "latency",
                                                                 "enabled"};

// The enabled switch: off 0, on 1, on by default.
inline constexpr float kEnabledDefault = 1.0f;

} // namespace zk::lv2
