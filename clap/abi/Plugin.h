// A plug-in: its descriptor (what a scan shows) and the instance's lifecycle calls. The states:
// created -> init() -> inactive <-> active (activate/deactivate) <-> processing
// (start_processing/stop_processing), and destroy() from inactive.
#pragma once

#include "Host.h"
#include "Process.h"

extern "C" {

typedef struct clap_plugin_descriptor {
    clap_version_t clap_version; // the version the plug-in speaks
    const char* id;              // required: unique, reverse-domain ("org.example.effect")
    const char* name;            // required
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version; // "MAJOR.MINOR.REVISION" is what hosts parse best
    const char* description;
    // Null-terminated list of feature words (Features.h) for the host's browser.
    const char* const* features;
} clap_plugin_descriptor_t;

typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data; // the plug-in's
    // Second half of creation, where the host's extensions may first be asked for. False means
    // the host destroys the instance. [main-thread]
    bool (*init)(const struct clap_plugin* plugin);
    // [main-thread & !active]
    void (*destroy)(const struct clap_plugin* plugin);
    // Fixes the rate and the range of block sizes (within [1, INT32_MAX]) until deactivate();
    // the place to allocate. Latency and ports stay fixed while active. [main-thread & !active]
    bool (*activate)(const struct clap_plugin* plugin, double sample_rate,
                     uint32_t min_frames_count, uint32_t max_frames_count);
    // [main-thread & active]
    void (*deactivate)(const struct clap_plugin* plugin);
    // [audio-thread & active & !processing]
    bool (*start_processing)(const struct clap_plugin* plugin);
    // [audio-thread & active & processing]
    void (*stop_processing)(const struct clap_plugin* plugin);
    // Clears every buffer and filter state; parameter values stay. [audio-thread & active]
    void (*reset)(const struct clap_plugin* plugin);
    // One block; every pointer in `process` is valid only during the call.
    // [audio-thread & active & processing]
    clap_process_status (*process)(const struct clap_plugin* plugin, const clap_process_t* process);
    // The plug-in's table for extension `id`, or null; not before init(). [thread-safe]
    const void* (*get_extension)(const struct clap_plugin* plugin, const char* id);
    // The answer to the host's request_callback(). [main-thread]
    void (*on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

} // extern "C"

CLAP_ABI_SIZE(clap_plugin_descriptor_t, 88);
CLAP_ABI_AT(clap_plugin_descriptor_t, clap_version, 0);
CLAP_ABI_AT(clap_plugin_descriptor_t, id, 16);
CLAP_ABI_AT(clap_plugin_descriptor_t, name, 24);
CLAP_ABI_AT(clap_plugin_descriptor_t, vendor, 32);
CLAP_ABI_AT(clap_plugin_descriptor_t, url, 40);
CLAP_ABI_AT(clap_plugin_descriptor_t, manual_url, 48);
CLAP_ABI_AT(clap_plugin_descriptor_t, support_url, 56);
CLAP_ABI_AT(clap_plugin_descriptor_t, version, 64);
CLAP_ABI_AT(clap_plugin_descriptor_t, description, 72);
CLAP_ABI_AT(clap_plugin_descriptor_t, features, 80);

CLAP_ABI_SIZE(clap_plugin_t, 96);
CLAP_ABI_AT(clap_plugin_t, desc, 0);
CLAP_ABI_AT(clap_plugin_t, plugin_data, 8);
CLAP_ABI_AT(clap_plugin_t, init, 16);
CLAP_ABI_AT(clap_plugin_t, destroy, 24);
CLAP_ABI_AT(clap_plugin_t, activate, 32);
CLAP_ABI_AT(clap_plugin_t, deactivate, 40);
CLAP_ABI_AT(clap_plugin_t, start_processing, 48);
CLAP_ABI_AT(clap_plugin_t, stop_processing, 56);
CLAP_ABI_AT(clap_plugin_t, reset, 64);
CLAP_ABI_AT(clap_plugin_t, process, 72);
CLAP_ABI_AT(clap_plugin_t, get_extension, 80);
CLAP_ABI_AT(clap_plugin_t, on_main_thread, 88);
