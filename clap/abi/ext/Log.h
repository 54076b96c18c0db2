// clap.log: messages into the host's log.
#pragma once

#include "../Host.h"

extern "C" {

enum {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    // A broken contract: the host's (seen by the plug-in) or the plug-in's (seen by a layer
    // between them).
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
typedef int32_t clap_log_severity;

typedef struct clap_host_log {
    // [thread-safe]
    void (*log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
} clap_host_log_t;

} // extern "C"

inline constexpr char CLAP_EXT_LOG[] = "clap.log";

CLAP_ABI_SIZE(clap_host_log_t, 8);
CLAP_ABI_AT(clap_host_log_t, log, 0);
