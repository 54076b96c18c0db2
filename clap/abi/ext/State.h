// clap.state: the plug-in's whole state (parameter values and anything else) as bytes the host
// keeps in its project.
#pragma once

#include "../Plugin.h"
#include "../Stream.h"

extern "C" {

typedef struct clap_plugin_state {
    // [main-thread]
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    // [main-thread]
    bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
    // The state changed in a way no parameter event shows: save again. [main-thread]
    void (*mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

} // extern "C"

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

CLAP_ABI_SIZE(clap_plugin_state_t, 16);
CLAP_ABI_AT(clap_plugin_state_t, save, 0);
CLAP_ABI_AT(clap_plugin_state_t, load, 8);
CLAP_ABI_SIZE(clap_host_state_t, 8);
CLAP_ABI_AT(clap_host_state_t, mark_dirty, 0);
