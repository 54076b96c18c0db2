#include "HostLink.h"

#include <cstdarg>
#include <cstdio>

namespace zk::clap {
namespace {

// A table the host offers only when every function in it is set.
template <typename T> const T* table(const clap_host_t* host, const char* id) {
    if (host->get_extension == nullptr) return nullptr;
    return static_cast<const T*>(host->get_extension(host, id));
}

} // namespace

void HostLink::find() {
    log = table<clap_host_log_t>(host, CLAP_EXT_LOG);
    params = table<clap_host_params_t>(host, CLAP_EXT_PARAMS);
    latency = table<clap_host_latency_t>(host, CLAP_EXT_LATENCY);
    gui = table<clap_host_gui_t>(host, CLAP_EXT_GUI);
    timers = table<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
    fds = table<clap_host_posix_fd_support_t>(host, CLAP_EXT_POSIX_FD_SUPPORT);
    if (log != nullptr && log->log == nullptr) log = nullptr;
    if (params != nullptr && (params->request_flush == nullptr || params->rescan == nullptr))
        params = nullptr;
    if (latency != nullptr && latency->changed == nullptr) latency = nullptr;
    if (gui != nullptr && gui->request_resize == nullptr) gui = nullptr;
    if (timers != nullptr &&
        (timers->register_timer == nullptr || timers->unregister_timer == nullptr))
        timers = nullptr;
    if (fds != nullptr && (fds->register_fd == nullptr || fds->unregister_fd == nullptr))
        fds = nullptr;
}

void HostLink::write(clap_log_severity severity, const char* format, ...) const {
    char text[512] = "TolvaLite: ";
    const size_t prefix = sizeof "TolvaLite: " - 1;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + prefix, sizeof text - prefix, format, args);
    va_end(args);
    if (log != nullptr)
        log->log(host, severity, text);
    else
        std::fprintf(stderr, "%s\n", text);
}

} // namespace zk::clap
