// clap.audio-ports: the plug-in's audio inputs and outputs, read by the host while the plug-in
// is inactive. A plug-in without this extension has no audio ports.
#pragma once

#include "../Plugin.h"

extern "C" {

enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0, // the main input or output; index 0, one of each at most
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info {
    clap_id id; // stable; inputs and outputs may share ids
    char name[CLAP_NAME_SIZE];
    uint32_t flags; // CLAP_AUDIO_PORT_*
    uint32_t channel_count;
    const char* port_type; // CLAP_PORT_MONO, CLAP_PORT_STEREO, or null/empty for unspecified
    // The port on the other side whose buffer this one may share (in-place processing), or
    // CLAP_INVALID_ID.
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
    // [main-thread]
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    // Fills `info` for port `index`; false when there is no such port. [main-thread]
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

// What changed, for clap_host_audio_ports::rescan. All but the names only while inactive.
enum {
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1 << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1 << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1 << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1 << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1 << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1 << 5,
};

typedef struct clap_host_audio_ports {
    // Whether the host copes with a change of this kind (one CLAP_AUDIO_PORTS_RESCAN_* bit).
    // [main-thread]
    bool (*is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);
    // Asks the host to read the ports again; only with supported flags. [main-thread]
    void (*rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;

} // extern "C"

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

CLAP_ABI_SIZE(clap_audio_port_info_t, 288);
CLAP_ABI_AT(clap_audio_port_info_t, id, 0);
CLAP_ABI_AT(clap_audio_port_info_t, name, 4);
CLAP_ABI_AT(clap_audio_port_info_t, flags, 260);
CLAP_ABI_AT(clap_audio_port_info_t, channel_count, 264);
CLAP_ABI_AT(clap_audio_port_info_t, port_type, 272);
CLAP_ABI_AT(clap_audio_port_info_t, in_place_pair, 280);
CLAP_ABI_SIZE(clap_plugin_audio_ports_t, 16);
CLAP_ABI_AT(clap_plugin_audio_ports_t, count, 0);
CLAP_ABI_AT(clap_plugin_audio_ports_t, get, 8);
CLAP_ABI_SIZE(clap_host_audio_ports_t, 16);
CLAP_ABI_AT(clap_host_audio_ports_t, is_rescan_flag_supported, 0);
CLAP_ABI_AT(clap_host_audio_ports_t, rescan, 8);
