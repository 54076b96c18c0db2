// The port layout of both plug-ins. The control ports come first and are the same in the mono
// and the stereo plug-in, so a UI addresses them by one index; the audio ports follow, inputs
// before outputs. Indices and symbols are stable: hosts save port values by symbol.
#pragma once

#include "TolvaLite.h"
#include "Uris.h"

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

// A knob's port index is the effect's parameter ID, and so is the meter's.
static_assert(kPortBass == uint32_t{TolvaLite::kBass} && kPortHigh == uint32_t{TolvaLite::kHigh} &&
              kPortSurround == uint32_t{TolvaLite::kSurround} &&
              kPortTube == uint32_t{TolvaLite::kTube} &&
              kPortTubeMeter == uint32_t{TolvaLite::kTubeMeter});
inline constexpr uint32_t kKnobCount = 4;

// Symbols of the control ports, by index.
inline constexpr const char* kControlSymbols[kFirstAudioPort] = {
    "bass", "high", "surround", "tube", "tube_meter", "latency", "enabled"};

// One of the two plug-ins: URI, display name and channel count (inputs equal outputs).
struct Layout {
    const char* uri;
    const char* name;
    uint32_t channels;

    uint32_t audioIn(uint32_t channel) const { return kFirstAudioPort + channel; }
    uint32_t audioOut(uint32_t channel) const { return kFirstAudioPort + channels + channel; }
    uint32_t portCount() const { return kFirstAudioPort + 2 * channels; }
};

// The plug-ins in descriptor order: index 0 is the mono one, index 1 the stereo one.
inline constexpr Layout kLayouts[] = {{kMonoUri, "TolvaLite (mono)", 1},
                                      {kStereoUri, "TolvaLite (stereo)", 2}};

} // namespace zk::lv2
