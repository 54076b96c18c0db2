// clap.timer-support: periodic calls on the host's main thread, so a panel needs no thread or
// loop of its own.
#pragma once

#include "../Plugin.h"

extern "C" {

typedef struct clap_plugin_timer_support {
    // Timer `timer_id` is due. [main-thread]
    void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support {
    // A timer every `period_ms` (the host may lengthen very short periods; 30 Hz is always
    // fine); its id goes to `timer_id`. [main-thread]
    bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    // [main-thread]
    bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

} // extern "C"

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

CLAP_ABI_SIZE(clap_plugin_timer_support_t, 8);
CLAP_ABI_AT(clap_plugin_timer_support_t, on_timer, 0);
CLAP_ABI_SIZE(clap_host_timer_support_t, 16);
CLAP_ABI_AT(clap_host_timer_support_t, register_timer, 0);
CLAP_ABI_AT(clap_host_timer_support_t, unregister_timer, 8);
