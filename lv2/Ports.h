// The port layout of both plug-ins: the control ports (ControlPorts.h) first, the same in the
// mono and the stereo plug-in; the audio ports, inputs before outputs; then the ports of the
// parameters added after the first five, in ID order.
#pragma once

#include "ControlPorts.h"
#include "Uris.h"

#include <cstdint>
#include <string_view>

namespace zk::lv2 {

// One of the two plug-ins: URI, display name and channel count (inputs equal outputs).
struct Layout {
    const char* uri;
    const char* name;
    uint32_t channels;

    constexpr uint32_t audioIn(uint32_t channel) const { return kFirstAudioPort + channel; }
    constexpr uint32_t audioOut(uint32_t channel) const {
        return kFirstAudioPort + channels + channel;
    }
    constexpr uint32_t portCount() const {
        return kFirstAudioPort + 2 * channels + (plugin::kParamCount - kParamsBeforeAudio);
    }
    // The port of parameter `id` (in the table).
    constexpr uint32_t parameterPort(uint32_t id) const {
        return id < kParamsBeforeAudio ? id
                                       : kFirstAudioPort + 2 * channels + id - kParamsBeforeAudio;
    }
    // The parameter a port carries, or plugin::kParamCount for one that carries none.
    constexpr uint32_t parameterOf(uint32_t port) const {
        if (port < kParamsBeforeAudio) return port;
        const uint32_t later = kFirstAudioPort + 2 * channels;
        return port >= later && port < portCount() ? kParamsBeforeAudio + port - later
                                                   : plugin::kParamCount;
    }
};

// The plug-ins in descriptor order: index 0 is the mono one, index 1 the stereo one.
inline constexpr Layout kLayouts[] = {{kMonoUri, "TolvaLite (mono)", 1},
                                      {kStereoUri, "TolvaLite (stereo)", 2}};
// The most ports a plug-in has.
inline constexpr uint32_t kMaxPorts = kLayouts[1].portCount();

// The plug-in of `uri`, or null.
inline const Layout* layoutOf(const char* uri) {
    for (const Layout& layout : kLayouts)
        if (uri != nullptr && std::string_view(uri) == layout.uri) return &layout;
    return nullptr;
}

} // namespace zk::lv2
