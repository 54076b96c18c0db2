// clap.params: the plug-in's parameters. The host reads them on the main thread, and changes
// them only through events: inside process(), or through flush() when no block runs. The
// plug-in reports its own changes (from its panel) the same way, as output events wrapped in
// gestures.
#pragma once

#include "../Plugin.h"

extern "C" {

enum {
    CLAP_PARAM_IS_STEPPED = 1 << 0, // integer values only (the host truncates)
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3, // the host never sets it (a meter)
    CLAP_PARAM_IS_BYPASS = 1 << 4,   // the host's own bypass button; stepped, 0 off and 1 on
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15, // while active, only changed through process()
    CLAP_PARAM_IS_ENUM = 1 << 16,          // named steps (stepped too)
};
typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info {
    clap_id id; // stable forever: automation and saved projects refer to it
    clap_param_info_flags flags;
    void* cookie; // the plug-in's shortcut, echoed back in events (or null)
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE]; // a '/'-separated group path, or empty
    double min_value;            // finite
    double max_value;            // finite
    double default_value;        // within [min_value, max_value]
} clap_param_info_t;

typedef struct clap_plugin_params {
    // [main-thread]
    uint32_t (*count)(const clap_plugin_t* plugin);
    // [main-thread]
    bool (*get_info)(const clap_plugin_t* plugin, uint32_t param_index,
                     clap_param_info_t* param_info);
    // [main-thread]
    bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // `value` as the user should read it ("2.3 kHz"), NUL-terminated within the capacity.
    // [main-thread]
    bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value,
                          char* out_buffer, uint32_t out_buffer_capacity);
    // Typed text back to a value. [main-thread]
    bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id,
                          const char* param_value_text, double* out_value);
    // Takes the host's changes and gives the plug-in's own while no block runs; never at the
    // same time as process(). [active ? audio-thread : main-thread]
    void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                  const clap_output_events_t* out);
} clap_plugin_params_t;

// What changed, for clap_host_params::rescan.
enum {
    CLAP_PARAM_RESCAN_VALUES = 1 << 0, // values (a preset loaded); not recorded as automation
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,   // the text of values
    CLAP_PARAM_RESCAN_INFO = 1 << 2,   // names, modules, the periodic and hidden flags
    CLAP_PARAM_RESCAN_ALL = 1 << 3,    // everything; only while inactive
};
typedef uint32_t clap_param_rescan_flags;

enum {
    CLAP_PARAM_CLEAR_ALL = 1 << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params {
    // [main-thread]
    void (*rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    // Forget what refers to a parameter (automation, modulation). [main-thread]
    void (*clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    // Asks for a process() or flush() soon, to deliver the plug-in's own changes.
    // [thread-safe & !audio-thread]
    void (*request_flush)(const clap_host_t* host);
} clap_host_params_t;

} // extern "C"

inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

CLAP_ABI_SIZE(clap_param_info_t, 1320);
CLAP_ABI_AT(clap_param_info_t, id, 0);
CLAP_ABI_AT(clap_param_info_t, flags, 4);
CLAP_ABI_AT(clap_param_info_t, cookie, 8);
CLAP_ABI_AT(clap_param_info_t, name, 16);
CLAP_ABI_AT(clap_param_info_t, module, 272);
CLAP_ABI_AT(clap_param_info_t, min_value, 1296);
CLAP_ABI_AT(clap_param_info_t, max_value, 1304);
CLAP_ABI_AT(clap_param_info_t, default_value, 1312);
CLAP_ABI_SIZE(clap_plugin_params_t, 48);
CLAP_ABI_AT(clap_plugin_params_t, count, 0);
CLAP_ABI_AT(clap_plugin_params_t, get_info, 8);
CLAP_ABI_AT(clap_plugin_params_t, get_value, 16);
CLAP_ABI_AT(clap_plugin_params_t, value_to_text, 24);
CLAP_ABI_AT(clap_plugin_params_t, text_to_value, 32);
CLAP_ABI_AT(clap_plugin_params_t, flush, 40);
CLAP_ABI_SIZE(clap_host_params_t, 24);
CLAP_ABI_AT(clap_host_params_t, rescan, 0);
CLAP_ABI_AT(clap_host_params_t, clear, 8);
CLAP_ABI_AT(clap_host_params_t, request_flush, 16);
