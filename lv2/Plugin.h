// One LV2 instance: the plug-in core (plugin/Processor.h) over the host's ports. The wrapper
// reads the control ports into the core, hands it the audio ports, and writes the meter and the
// latency back.
//
// Thread tags follow the LV2 threading classes:
//   [instantiation]  instantiate, activate, deactivate, cleanup, state save and restore; never
//                    at the same time as run
//   [audio]          run, connect_port; real-time: no allocation, lock or system call
#pragma once

#include "HostFeatures.h"
#include "Ports.h"
#include "Processor.h"

#include <cstdint>

namespace zk::lv2 {

class Plugin {
public:
    // [instantiation] An unsupported rate (outside what the effect accepts, or not a number)
    // still gives an instance, one whose outputs stay silent; the log says why. Throws
    // std::bad_alloc.
    Plugin(const Layout& layout, double sampleRate, const HostFeatures& host);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // [audio] A port index out of range is ignored; null disconnects.
    void connect(uint32_t port, void* data);
    // [instantiation] Prepares the effect from clean state: after a run, a new engine with the
    // same knobs. The bypass starts in the state the enabled port gives at the next run.
    // Throws std::bad_alloc.
    void activate();
    void deactivate() { core_.deactivate(); }
    // [audio] Any number of frames, 0 included (then only the output controls are written).
    void run(uint32_t frames);

    // [instantiation] The knob values as the effect holds them, and a restored value (clamped).
    // Hosts save and restore the port values too, and a port that moves outranks the state:
    // the restored value stands until the host changes that knob's port, and the first run
    // after instantiation applies every connected port.
    float knob(uint32_t id) const { return core_.parameters().get(id); }
    void restoreKnob(uint32_t id, float value) { core_.parameters().setKnob(id, value); }

    const HostFeatures& host() const { return host_; }
    const Log& log() const { return log_; }

private:
    void applyControls();
    void writeControl(uint32_t port, float value);

    Layout layout_;
    double rate_;
    HostFeatures host_;
    Log log_;
    plugin::Processor core_;

    float* ports_[kMaxPorts]{};
    float seen_[plugin::kParamCount]{}; // each knob port's value when last applied; NaN at first
};

} // namespace zk::lv2
