// The host as one plug-in instance sees it: the host record and the extension tables it offers
// (each null when it offers none), read once in the instance's init(), and its log.
#pragma once

#include "abi/Clap.h"

namespace zk::clap {

struct HostLink {
    const clap_host_t* host = nullptr;
    const clap_host_log_t* log = nullptr;
    const clap_host_params_t* params = nullptr;
    const clap_host_latency_t* latency = nullptr;
    const clap_host_gui_t* gui = nullptr;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_posix_fd_support_t* fds = nullptr;

    // [main-thread] From init() on; before it, only `host` is set.
    void find();
    // [main-thread] One line, "TolvaLite: " and the text, to the host's log, else to standard
    // error.
    void write(clap_log_severity severity, const char* format, ...) const
        __attribute__((format(printf, 3, 4)));
};

} // namespace zk::clap
