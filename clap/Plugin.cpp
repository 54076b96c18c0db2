#include "Plugin.h"

#include "Barrier.h"
#include "BlockEvents.h"
#include "Extensions.h"
#include "Gui.h"

#include <algorithm>
#include <cstring>

namespace zk::clap {
namespace {

// The lifecycle's C functions: each finds the instance and forwards, behind the barrier.
bool init(const clap_plugin_t* p) noexcept {
    return Plugin::call(p, false, [](Plugin& self) {
        self.host().find();
        return true;
    });
}

// Also from a host that still shows the panel or has not deactivated: both end first.
void destroy(const clap_plugin_t* p) noexcept {
    plugin::guarded([&] { delete Plugin::of(p); });
}

bool activate(const clap_plugin_t* p, double rate, uint32_t, uint32_t) noexcept {
    return Plugin::call(p, false, [&](Plugin& self) { return self.activate(rate); });
}

void deactivate(const clap_plugin_t* p) noexcept {
    Plugin::call(p, [](Plugin& self) { self.deactivate(); });
}

bool startProcessing(const clap_plugin_t* p) noexcept {
    return Plugin::call(p, false, [](Plugin& self) {
        self.setProcessing(self.core().active());
        return self.processing();
    });
}

void stopProcessing(const clap_plugin_t* p) noexcept {
    Plugin::call(p, [](Plugin& self) { self.setProcessing(false); });
}

void reset(const clap_plugin_t* p) noexcept {
    Plugin::call(p, [](Plugin& self) { self.core().reset(); });
}

clap_process_status process(const clap_plugin_t* p, const clap_process_t* block) noexcept {
    if (block == nullptr) return CLAP_PROCESS_ERROR;
    return Plugin::call(p, clap_process_status{CLAP_PROCESS_ERROR},
                        [&](Plugin& self) { return self.process(*block); });
}

const void* getExtension(const clap_plugin_t*, const char* id) noexcept {
    return findExtension(id);
}

void onMainThread(const clap_plugin_t*) noexcept {}

clap_plugin_t table(const clap_plugin_descriptor_t* descriptor, Plugin* self) {
    return {descriptor,
            self,
            &init,
            &destroy,
            &activate,
            &deactivate,
            &startProcessing,
            &stopProcessing,
            &reset,
            &process,
            &getExtension,
            &onMainThread};
}

// The first `channels` channels of a port's buffer (the rest null); none without a buffer.
void channelsOf(const clap_audio_buffer_t* buffers, uint32_t count, uint32_t channels,
                float** out) {
    const clap_audio_buffer_t* b = count > 0 && buffers != nullptr ? buffers : nullptr;
    for (uint32_t c = 0; c < channels; ++c)
        out[c] =
            b != nullptr && b->data32 != nullptr && c < b->channel_count ? b->data32[c] : nullptr;
}

} // namespace

Plugin::Plugin(const Layout& layout, const clap_host_t* host)
    : clap_(table(layout.descriptor, this)), layout_(layout), core_(layout.channels),
      gui_(std::make_unique<Gui>(*this)) {
    host_.host = host;
}

Plugin::~Plugin() {
    gui_.reset(); // the panel, its timer and its descriptor go first
}

Plugin* Plugin::of(const clap_plugin_t* plugin) {
    return plugin != nullptr ? static_cast<Plugin*>(plugin->plugin_data) : nullptr;
}

bool Plugin::activate(double rate) {
    if (core_.active() || !core_.activate(rate)) return false;
    // The switch as the host last set the bypass parameter, at once: no ramp into the first
    // block.
    core_.setEnabled(core_.enabled());
    if (core_.latencyFrames() != reportedLatency_ && host_.latency != nullptr) {
        reportedLatency_ = core_.latencyFrames();
        host_.latency->changed(host_.host);
    }
    return true;
}

void Plugin::deactivate() {
    processing_ = false;
    core_.deactivate();
}

uint32_t Plugin::reportLatency() {
    reportedLatency_ = core_.latencyFrames();
    return reportedLatency_;
}

clap_process_status Plugin::process(const clap_process_t& block) {
    float* in[plugin::Processor::kMaxChannels]{};
    float* out[plugin::Processor::kMaxChannels]{};
    channelsOf(block.audio_inputs, block.audio_inputs_count, layout_.channels, in);
    channelsOf(block.audio_outputs, block.audio_outputs_count, layout_.channels, out);
    if (!core_.active()) {
        core_.process(in, out, block.frames_count); // inactive: silence where there is a buffer
        return CLAP_PROCESS_ERROR;
    }
    // Nowhere to write (no output port, or only double precision): the engine waits too.
    if (std::all_of(out, out + layout_.channels, [](float* c) { return c == nullptr; }))
        return CLAP_PROCESS_ERROR;
    processBlock(core_, in, out, block.frames_count, block.in_events);
    if (block.audio_outputs != nullptr) block.audio_outputs[0].constant_mask = 0;
    sendPanelEdits(panelEdits_, core_.parameters(), block.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void Plugin::flush(const clap_input_events_t* in, const clap_output_events_t* out) {
    applyEvents(core_, in);
    sendPanelEdits(panelEdits_, core_.parameters(), out);
}

const void* findExtension(const char* id) {
    if (id == nullptr) return nullptr;
    const struct {
        const char* id;
        const void* table;
    } tables[] = {{CLAP_EXT_AUDIO_PORTS, &kAudioPortsExtension},
                  {CLAP_EXT_LATENCY, &kLatencyExtension},
                  {CLAP_EXT_TAIL, &kTailExtension},
                  {CLAP_EXT_PARAMS, &kParamsExtension},
                  {CLAP_EXT_STATE, &kStateExtension},
                  {CLAP_EXT_GUI, &kGuiExtension},
                  {CLAP_EXT_TIMER_SUPPORT, &kTimerExtension},
                  {CLAP_EXT_POSIX_FD_SUPPORT, &kFdExtension}};
    for (const auto& t : tables)
        if (std::strcmp(t.id, id) == 0) return t.table;
    return nullptr;
}

} // namespace zk::clap
