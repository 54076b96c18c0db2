// The host side of the interface: clap_host_t's functions and every extension table the test
// host offers, each checking its thread tag and the plug-in's state before doing its part.
#include "ClapHost.h"

#include <array>
#include <cstring>
#include <string_view>

namespace zk::clap::test {

struct HostCallbacks {
    static ClapHost& self(const clap_host_t* h) { return *static_cast<ClapHost*>(h->host_data); }

    // The checks every call shares: the plug-in's init() has begun, and the thread is allowed.
    enum Thread { AnyThread, MainThread, NotAudioThread, AudioThreadOnly };
    static ClapHost& enter(const clap_host_t* h, const char* where, Thread thread) {
        ClapHost& host = self(h);
        if (!host.initStarted_) host.record_.fault(Fault::BeforeInit, where);
        const bool ok = thread == AnyThread || (thread == MainThread && host.onMain()) ||
                        (thread == NotAudioThread && !host.onAudio()) ||
                        (thread == AudioThreadOnly && host.onAudio());
        if (!ok) host.record_.fault(Fault::WrongThread, where);
        return host;
    }

    static const void* getExtension(const clap_host_t* h, const char* id);
    static void requestRestart(const clap_host_t* h) {
        ++enter(h, "host.request_restart", AnyThread).record_.requests.restart;
    }
    static void requestProcess(const clap_host_t* h) {
        ++enter(h, "host.request_process", AnyThread).record_.requests.process;
    }
    static void requestCallback(const clap_host_t* h) {
        ClapHost& host = enter(h, "host.request_callback", AnyThread);
        ++host.record_.requests.callback;
        host.callbackPending_ = true;
    }

    static void log(const clap_host_t* h, clap_log_severity severity, const char* message) {
        enter(h, "log.log", AnyThread).record_.log(severity, message);
    }

    static bool isMainThread(const clap_host_t* h) { return self(h).onMain(); }
    static bool isAudioThread(const clap_host_t* h) { return self(h).onAudio(); }

    static void paramsRescan(const clap_host_t* h, clap_param_rescan_flags flags) {
        ClapHost& host = enter(h, "params.rescan", MainThread);
        if ((flags & CLAP_PARAM_RESCAN_ALL) != 0 && host.active_)
            host.record_.fault(Fault::WrongState, "params.rescan");
        ++host.record_.requests.paramsRescan;
        host.record_.requests.paramsRescanFlags |= flags;
    }
    static void paramsClear(const clap_host_t* h, clap_id, clap_param_clear_flags) {
        ++enter(h, "params.clear", MainThread).record_.requests.paramsClear;
    }
    static void paramsRequestFlush(const clap_host_t* h) {
        ++enter(h, "params.request_flush", NotAudioThread).record_.requests.paramsFlush;
    }

    static void latencyChanged(const clap_host_t* h) {
        ClapHost& host = enter(h, "latency.changed", MainThread);
        if (!host.activating_)
            host.record_.fault(Fault::WrongState, "latency.changed",
                               host.active_ ? "active: request_restart() instead"
                                            : "inactive, outside activate()");
        ++host.record_.requests.latencyChanged;
    }

    static void markDirty(const clap_host_t* h) {
        ++enter(h, "state.mark_dirty", MainThread).record_.requests.markDirty;
    }

    static void tailChanged(const clap_host_t* h) {
        ++enter(h, "tail.changed", AudioThreadOnly).record_.requests.tailChanged;
    }

    static bool portsFlagSupported(const clap_host_t* h, uint32_t flag) {
        return (enter(h, "audio-ports.is_rescan_flag_supported", MainThread)
                    .options_.portRescanFlags &
                flag) != 0;
    }
    static void portsRescan(const clap_host_t* h, uint32_t flags) {
        ClapHost& host = enter(h, "audio-ports.rescan", MainThread);
        if ((flags & ~host.options_.portRescanFlags) != 0)
            host.record_.fault(Fault::UnsupportedFlag, "audio-ports.rescan");
        if ((flags & ~uint32_t{CLAP_AUDIO_PORTS_RESCAN_NAMES}) != 0 && host.active_)
            host.record_.fault(Fault::WrongState, "audio-ports.rescan");
        ++host.record_.requests.portsRescan;
    }

    static void guiResizeHintsChanged(const clap_host_t* h) {
        ++enter(h, "gui.resize_hints_changed", AnyThread).record_.requests.resizeHintsChanged;
    }
    static bool guiRequestResize(const clap_host_t* h, uint32_t width, uint32_t height) {
        ClapHost& host = enter(h, "gui.request_resize", AnyThread);
        if (!host.guiCreated_) host.record_.fault(Fault::WrongState, "gui.request_resize");
        ++host.record_.requests.resize;
        host.record_.requests.resizeWidth = width;
        host.record_.requests.resizeHeight = height;
        return host.options_.acceptResize;
    }
    static bool guiRequestShow(const clap_host_t* h) {
        ++enter(h, "gui.request_show", AnyThread).record_.requests.show;
        return true;
    }
    static bool guiRequestHide(const clap_host_t* h) {
        ++enter(h, "gui.request_hide", AnyThread).record_.requests.hide;
        return true;
    }
    static void guiClosed(const clap_host_t* h, bool) {
        ++enter(h, "gui.closed", AnyThread).record_.requests.closed;
    }

    static bool registerTimer(const clap_host_t* h, uint32_t periodMs, clap_id* id) {
        ClapHost& host = enter(h, "timer-support.register_timer", MainThread);
        const auto* timers = host.extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
        if (timers == nullptr || timers->on_timer == nullptr) {
            host.record_.fault(Fault::NoCallback, "timer-support.register_timer");
            return false;
        }
        return host.loop_.addTimer(periodMs, id);
    }
    static bool unregisterTimer(const clap_host_t* h, clap_id id) {
        return enter(h, "timer-support.unregister_timer", MainThread).loop_.removeTimer(id);
    }

    static bool registerFd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
        ClapHost& host = enter(h, "posix-fd-support.register_fd", MainThread);
        const auto* fds = host.extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
        if (fds == nullptr || fds->on_fd == nullptr) {
            host.record_.fault(Fault::NoCallback, "posix-fd-support.register_fd");
            return false;
        }
        return host.loop_.addFd(fd, flags);
    }
    static bool modifyFd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
        return enter(h, "posix-fd-support.modify_fd", MainThread).loop_.modifyFd(fd, flags);
    }
    static bool unregisterFd(const clap_host_t* h, int fd) {
        return enter(h, "posix-fd-support.unregister_fd", MainThread).loop_.removeFd(fd);
    }
};

namespace {

// Every extension the host offers, by id; constant, so no call on any thread ever builds them.
constexpr clap_host_log_t kLog{&HostCallbacks::log};
constexpr clap_host_thread_check_t kThreadCheck{&HostCallbacks::isMainThread,
                                                &HostCallbacks::isAudioThread};
constexpr clap_host_params_t kParams{&HostCallbacks::paramsRescan, &HostCallbacks::paramsClear,
                                     &HostCallbacks::paramsRequestFlush};
constexpr clap_host_latency_t kLatency{&HostCallbacks::latencyChanged};
constexpr clap_host_state_t kState{&HostCallbacks::markDirty};
constexpr clap_host_tail_t kTail{&HostCallbacks::tailChanged};
constexpr clap_host_audio_ports_t kPorts{&HostCallbacks::portsFlagSupported,
                                         &HostCallbacks::portsRescan};
constexpr clap_host_gui_t kGui{&HostCallbacks::guiResizeHintsChanged,
                               &HostCallbacks::guiRequestResize, &HostCallbacks::guiRequestShow,
                               &HostCallbacks::guiRequestHide, &HostCallbacks::guiClosed};
constexpr clap_host_timer_support_t kTimers{&HostCallbacks::registerTimer,
                                            &HostCallbacks::unregisterTimer};
constexpr clap_host_posix_fd_support_t kFds{&HostCallbacks::registerFd, &HostCallbacks::modifyFd,
                                            &HostCallbacks::unregisterFd};

struct Table {
    const char* id;
    const void* table;
};
constexpr std::array<Table, 10> kTables{{{CLAP_EXT_LOG, &kLog},
                                         {CLAP_EXT_THREAD_CHECK, &kThreadCheck},
                                         {CLAP_EXT_PARAMS, &kParams},
                                         {CLAP_EXT_LATENCY, &kLatency},
                                         {CLAP_EXT_STATE, &kState},
                                         {CLAP_EXT_TAIL, &kTail},
                                         {CLAP_EXT_AUDIO_PORTS, &kPorts},
                                         {CLAP_EXT_GUI, &kGui},
                                         {CLAP_EXT_TIMER_SUPPORT, &kTimers},
                                         {CLAP_EXT_POSIX_FD_SUPPORT, &kFds}}};

} // namespace

const void* HostCallbacks::getExtension(const clap_host_t* h, const char* id) {
    ClapHost& host = enter(h, "host.get_extension", AnyThread);
    if (id == nullptr || host.options_.withhold.count(std::string_view(id)) != 0) return nullptr;
    for (const Table& t : kTables)
        if (std::strcmp(t.id, id) == 0) return t.table;
    return nullptr;
}

// Builds the clap_host_t of `host` (ClapHost's constructor).
clap_host_t makeHost(ClapHost* host) {
    clap_host_t h{};
    h.clap_version = CLAP_VERSION;
    h.host_data = host;
    h.name = "TolvaLite test host";
    h.vendor = "TolvaLite";
    h.url = "";
    h.version = "1.0.0";
    h.get_extension = &HostCallbacks::getExtension;
    h.request_restart = &HostCallbacks::requestRestart;
    h.request_process = &HostCallbacks::requestProcess;
    h.request_callback = &HostCallbacks::requestCallback;
    return h;
}

} // namespace zk::clap::test
