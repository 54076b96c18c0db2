// clap.audio-ports: one main input and one main output of the plug-in's channel count, which
// may share their buffers (in-place). [main-thread]
#include "Extensions.h"
#include "Plugin.h"

#include <cstdio>

namespace zk::clap {
namespace {

constexpr clap_id kPortId = 0; // each side's one port; the sides' ids may coincide

uint32_t count(const clap_plugin_t* p, bool) noexcept {
    return Plugin::of(p) != nullptr ? 1u : 0u;
}

bool get(const clap_plugin_t* p, uint32_t index, bool isInput,
         clap_audio_port_info_t* info) noexcept {
    if (info == nullptr || index != 0) return false;
    return Plugin::call(p, false, [&](Plugin& self) {
        const uint32_t channels = self.layout().channels;
        *info = {};
        info->id = kPortId;
        std::snprintf(info->name, sizeof info->name, "%s", isInput ? "Main In" : "Main Out");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = channels;
        info->port_type = channels == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
        info->in_place_pair = kPortId;
        return true;
    });
}

} // namespace

const clap_plugin_audio_ports_t kAudioPortsExtension{&count, &get};

} // namespace zk::clap
