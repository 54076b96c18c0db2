// clap.tail: how long the output rings on after the input falls silent.
#pragma once

#include "../Plugin.h"

extern "C" {

typedef struct clap_plugin_tail {
    // Frames; INT32_MAX or more means it never ends. [main-thread, audio-thread]
    uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;

typedef struct clap_host_tail {
    // [audio-thread]
    void (*changed)(const clap_host_t* host);
} clap_host_tail_t;

} // extern "C"

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

CLAP_ABI_SIZE(clap_plugin_tail_t, 8);
CLAP_ABI_AT(clap_plugin_tail_t, get, 0);
CLAP_ABI_SIZE(clap_host_tail_t, 8);
CLAP_ABI_AT(clap_host_tail_t, changed, 0);
