// One CLAP instance: the plug-in core (plugin/Processor.h) behind a clap_plugin_t. The wrapper
// turns the host's calls into the core's and nothing more: blocks and their parameter events
// into process(), the host's bypass parameter into the core's switch, the panel's edits (Gui)
// into the core's values and output events for the host.
//
// Thread tags as the interface gives them:
//   [main-thread]   init, destroy, activate, deactivate, the extensions' main-thread calls
//   [audio-thread]  start/stop_processing, reset, process, params.flush while active:
//                   real-time, no allocation, lock or system call
#pragma once

#include "Barrier.h"
#include "Descriptors.h"
#include "EventQueue.h"
#include "HostLink.h"
#include "Processor.h"

#include <atomic>
#include <memory>

namespace zk::clap {

class Gui;

class Plugin {
public:
    // [main-thread] Throws std::bad_alloc.
    Plugin(const Layout& layout, const clap_host_t* host);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const clap_plugin_t* clap() const { return &clap_; }
    // The instance behind a plug-in pointer the host passes back; null for a null pointer.
    static Plugin* of(const clap_plugin_t* plugin);
    // The body of a C entry point: `body(instance)` behind the core's barrier; `failure` for a
    // null plug-in pointer or a body that throws.
    template <typename R, typename Body>
    static R call(const clap_plugin_t* plugin, R failure, Body&& body) noexcept {
        Plugin* self = of(plugin);
        return self != nullptr ? plugin::guarded(failure, [&] { return body(*self); }) : failure;
    }
    template <typename Body> static void call(const clap_plugin_t* plugin, Body&& body) noexcept {
        if (Plugin* self = of(plugin)) plugin::guarded([&] { body(*self); });
    }

    // [main-thread] False for a second activation or a rate the effect does not take. Tells the
    // host when the latency differs from what it last heard. Throws std::bad_alloc.
    bool activate(double rate);
    void deactivate();
    // [audio-thread] One block; CLAP_PROCESS_ERROR while inactive or without output buffers.
    clap_process_status process(const clap_process_t& block);
    // [audio-thread | main-thread while inactive] The host's events, applied now, and the
    // panel's edits to the host.
    void flush(const clap_input_events_t* in, const clap_output_events_t* out);
    void setProcessing(bool processing) { processing_.store(processing); }
    bool processing() const { return processing_.load(); }

    // [main-thread] The latency as the host is now told it.
    uint32_t reportLatency();

    const Layout& layout() const { return layout_; }
    HostLink& host() { return host_; }
    plugin::Processor& core() { return core_; }
    EventQueue& panelEdits() { return panelEdits_; }
    Gui& gui() { return *gui_; }

private:
    void emitPanelEdits(const clap_output_events_t* out);

    clap_plugin_t clap_;
    const Layout& layout_;
    HostLink host_;
    plugin::Processor core_;
    EventQueue panelEdits_;
    std::unique_ptr<Gui> gui_;
    std::atomic<bool> processing_{false};
    uint32_t reportedLatency_ = 0; // what the host last heard
};

} // namespace zk::clap
