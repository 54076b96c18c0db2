// One LV2 instance: a TolvaLite effect driven through the same base-class operations the
// component's host calls use (stream formats, initialise, parameters, render), with
// the host's ports as its input source and output buffers.
//
// Thread tags follow the LV2 threading classes:
//   [instantiation]  instantiate, activate, deactivate, cleanup, state save and restore; never
//                    at the same time as run
//   [audio]          run, connect_port; real-time: no allocation, lock or system call
#pragma once

#include "DryBypass.h"
#include "HostFeatures.h"
#include "Ports.h"
#include "TolvaLite.h"

#include <cstdint>
#include <memory>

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
    // [instantiation] Prepares the effect from clean state: after a run, a new effect with the
    // same knobs. The bypass starts in the state the enabled port gives at the next run.
    // Throws std::bad_alloc.
    void activate();
    void deactivate();
    // [audio] Any number of frames, 0 included (then only the output controls are written).
    void run(uint32_t frames);

    // [instantiation] The knob values as the effect holds them, and a restored value (clamped
    // by the effect). Hosts save and restore the port values too, and a port that moves
    // outranks the state: the restored value stands until the host changes that knob's port,
    // and the first run after instantiation applies every connected port.
    float knob(uint32_t id) const { return effect_->parameterValue(id); }
    const ParamDef& knobDef(uint32_t id) const { return effect_->paramDef(id); }
    void restoreKnob(uint32_t id, float value);

    const HostFeatures& host() const { return host_; }
    const Log& log() const { return log_; }

private:
    // [audio] The base pulls the host's input through this; a null port reads as silence.
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags* flags,
                                const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                AudioBufferList* ioData);
    // [instantiation] A new effect at the host's rate, pulling from this instance's ports.
    std::unique_ptr<TolvaLite> makeEffect();
    void applyControls();
    // One slice of at most the effect's maximum frames: the effect, then the bypass's blend.
    void renderSlice(uint32_t offset, uint32_t frames);
    void renderEffect(uint32_t offset, uint32_t frames);
    void silence(uint32_t offset, uint32_t frames);
    void writeControl(uint32_t port, float value);

    Layout layout_;
    double rate_;
    HostFeatures host_;
    Log log_;
    bool rateSupported_ = false;
    std::unique_ptr<TolvaLite> effect_;
    bool active_ = false;

    float* ports_[kFirstAudioPort + 4]{}; // controls, then up to two inputs and two outputs
    float seen_[kKnobCount]{};            // each knob port's value when last applied; NaN at first
    DryBypass bypass_;
    // What the effect reports (its look-ahead) leaves out the delay of its resampling filters;
    // the latency port gives both, so hosts line the output up with the input to the frame.
    int unreportedDelay_ = 0;
    float latencyFrames_ = 0.0f;
    Float64 sampleTime_ = 0.0;
    uint32_t sliceOffset_ = 0; // where in the host's block the slice being rendered starts
};

} // namespace zk::lv2
