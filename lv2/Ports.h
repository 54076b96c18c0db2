// The port layout of both plug-ins. The control ports (ControlPorts.h) come first and are the
// same in the mono and the stereo plug-in, so a UI addresses them by one index; the audio ports
// follow, inputs before outputs.
#pragma once

#include "ControlPorts.h"
#include "Uris.h"

#include <cstdint>

namespace zk::lv2 {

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
