// How a host reaches a .clap file: the exported clap_entry, and the plug-in factory it hands out.
#pragma once

#include "Plugin.h"

extern "C" {

// The one symbol a .clap exports. Every call may come from any thread, but init() and deinit()
// never run beside another call into the file.
typedef struct clap_plugin_entry {
    clap_version_t clap_version; // the version the file speaks
    // First call into the file; `plugin_path` is the .clap's own path. Quick, no windows, no
    // questions to the user. Each init() that returns true is matched by one deinit(), and the
    // file copes with a second init() before it (a wrapper and its host may both call).
    bool (*init)(const char* plugin_path);
    // Last call; after it only init() may follow.
    void (*deinit)(void);
    // The factory named `factory_id` (CLAP_PLUGIN_FACTORY_ID, ...), or null; the file keeps
    // ownership. [thread-safe]
    const void* (*get_factory)(const char* factory_id);
} clap_plugin_entry_t;

// The plug-ins a file holds. [thread-safe], all three.
typedef struct clap_plugin_factory {
    uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
    // The descriptor at `index`, owned by the file; null when there is none.
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(
        const struct clap_plugin_factory* factory, uint32_t index);
    // A new instance of the plug-in `plugin_id`, freed with its destroy(); null on failure. It
    // must not call the host before its init().
    const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory,
                                          const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

} // extern "C"

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

CLAP_ABI_SIZE(clap_plugin_entry_t, 40);
CLAP_ABI_AT(clap_plugin_entry_t, clap_version, 0);
CLAP_ABI_AT(clap_plugin_entry_t, init, 16);
CLAP_ABI_AT(clap_plugin_entry_t, deinit, 24);
CLAP_ABI_AT(clap_plugin_entry_t, get_factory, 32);

CLAP_ABI_SIZE(clap_plugin_factory_t, 24);
CLAP_ABI_AT(clap_plugin_factory_t, get_plugin_count, 0);
CLAP_ABI_AT(clap_plugin_factory_t, get_plugin_descriptor, 8);
CLAP_ABI_AT(clap_plugin_factory_t, create_plugin, 16);
