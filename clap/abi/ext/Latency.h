// clap.latency: how many frames late the plug-in's output is. It changes only inside
// activate(); an active plug-in that needs another asks for a restart.
#pragma once

#include "../Plugin.h"

extern "C" {

typedef struct clap_plugin_latency {
    // [main-thread & (being-activated | active)]
    uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency {
    // The latency changed; called from inside activate(). [main-thread & being-activated]
    void (*changed)(const clap_host_t* host);
} clap_host_latency_t;

} // extern "C"

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

CLAP_ABI_SIZE(clap_plugin_latency_t, 8);
CLAP_ABI_AT(clap_plugin_latency_t, get, 0);
CLAP_ABI_SIZE(clap_host_latency_t, 8);
CLAP_ABI_AT(clap_host_latency_t, changed, 0);
