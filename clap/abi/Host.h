// The host as the plug-in sees it: who it is, its extensions, and three requests any thread may
// make.
#pragma once

#include "Types.h"

extern "C" {

typedef struct clap_host {
    clap_version_t clap_version; // the version the host speaks
    void* host_data;             // the host's
    const char* name;            // required
    const char* vendor;
    const char* url;
    const char* version; // required
    // The host's table for extension `extension_id` ("clap.log", ...), or null. The plug-in may
    // ask from its init() on, never before. [thread-safe]
    const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
    // Asks for deactivate() and activate() again, at a time the host picks. [thread-safe]
    void (*request_restart)(const struct clap_host* host);
    // Asks to be activated and processed (a sleeping plug-in with work to do). [thread-safe]
    void (*request_process)(const struct clap_host* host);
    // Asks for one on_main_thread() call on the main thread, soon. [thread-safe]
    void (*request_callback)(const struct clap_host* host);
} clap_host_t;

} // extern "C"

CLAP_ABI_SIZE(clap_host_t, 88);
CLAP_ABI_AT(clap_host_t, clap_version, 0);
CLAP_ABI_AT(clap_host_t, host_data, 16);
CLAP_ABI_AT(clap_host_t, name, 24);
CLAP_ABI_AT(clap_host_t, vendor, 32);
CLAP_ABI_AT(clap_host_t, url, 40);
CLAP_ABI_AT(clap_host_t, version, 48);
CLAP_ABI_AT(clap_host_t, get_extension, 56);
CLAP_ABI_AT(clap_host_t, request_restart, 64);
CLAP_ABI_AT(clap_host_t, request_process, 72);
CLAP_ABI_AT(clap_host_t, request_callback, 80);
