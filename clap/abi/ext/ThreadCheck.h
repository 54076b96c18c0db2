// clap.thread-check: which of the host's threads the caller is on, for the plug-in's own checks
// of the thread tags.
#pragma once

#include "../Host.h"

extern "C" {

typedef struct clap_host_thread_check {
    // [thread-safe]
    bool (*is_main_thread)(const clap_host_t* host);
    // True on any of the host's audio threads. [thread-safe]
    bool (*is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;

} // extern "C"

inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

CLAP_ABI_SIZE(clap_host_thread_check_t, 16);
CLAP_ABI_AT(clap_host_thread_check_t, is_main_thread, 0);
CLAP_ABI_AT(clap_host_thread_check_t, is_audio_thread, 8);
