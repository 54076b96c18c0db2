// The control ports of both plug-ins: indices, symbols and the ranges of those the panel shows.
// What the plug-in and its UI share: the UI builds from this header alone, without the effect.
// Indices and symbols are stable: hosts save port values by symbol.
#pragma once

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
inline constexpr uint32_t kKnobCount = 4;

// Symbols of the control ports, by index.
inline constexpr const char* kControlSymbols[kFirstAudioPort] = {
    "bass", "high", "surround", "tube", "tube_meter", "latency", "enabled"};

// A port's range and default: the effect's parameter declarations (a test holds the two
// together), the enabled switch's own.
struct PortRange {
    float minValue = 0, maxValue = 0, defaultValue = 0;
};
inline constexpr PortRange kKnobRanges[kKnobCount] = {{0, 6, 0}, {0, 6, 0}, {0, 5, 0}, {0, 8, 0}};
inline constexpr PortRange kMeterRange{-20, 3, -20};
inline constexpr PortRange kEnabledRange{0, 1, 1};

} // namespace zk::lv2
