#include "Plugin.h"

#include "FloatFormat.h"
#include "dsp/PathDelay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

namespace zk::lv2 {
namespace {

// An AudioBufferList with room for two buffers (the record declares one).
struct TwoBufferList {
    AudioBufferList list;
    AudioBuffer extra;
};
static_assert(offsetof(TwoBufferList, extra) ==
              offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer));

constexpr AudioComponentDescription kDescription{kAudioUnitType_Effect, 0, 0, 0, 0};
constexpr float kMeterFloor = -20.0f; // the meter's reading at rest

} // namespace

Plugin::Plugin(const Layout& layout, double sampleRate, const HostFeatures& host)
    : layout_(layout), rate_(sampleRate), host_(host), log_(host), effect_(makeEffect()) {
    std::fill(std::begin(seen_), std::end(seen_), std::numeric_limits<float>::quiet_NaN());
    if (!rateSupported_)
        log_.error("a sample rate of %g Hz is not supported; the outputs stay silent", sampleRate);
    else
        unreportedDelay_ = unreportedDelayFrames(sampleRate);
}

std::unique_ptr<TolvaLite> Plugin::makeEffect() {
    auto effect = std::make_unique<TolvaLite>(nullptr, kDescription);
    // The effect judges the rate, as it does for the component's hosts.
    const AudioStreamBasicDescription format = floatFormat(rate_, layout_.channels);
    rateSupported_ = effect->setFormat(kAudioUnitScope_Input, format, 0) == noErr &&
                     effect->setFormat(kAudioUnitScope_Output, format, 0) == noErr;
    const AURenderCallbackStruct source{&Plugin::supplyInput, this};
    effect->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &source,
                        sizeof source);
    // An unconnected output must never send the effect into the host's input buffer.
    const UInt32 inPlace = 0;
    effect->setProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, &inPlace,
                        sizeof inPlace);
    return effect;
}

void Plugin::connect(uint32_t port, void* data) {
    if (port < layout_.portCount()) ports_[port] = static_cast<float*>(data);
}

void Plugin::activate() {
    active_ = false;
    latencyFrames_ = 0.0f;
    if (!rateSupported_) return;
    effect_->uninitialize();
    // A re-activated instance forgets everything it has heard, the engine's noise generators
    // included, which only a new effect resets; the knobs carry over.
    if (effect_->renderCounter() != 0) {
        std::unique_ptr<TolvaLite> fresh = makeEffect();
        for (uint32_t id = 0; id < kKnobCount; ++id)
            fresh->setParameter(id, kAudioUnitScope_Global, 0, effect_->parameterValue(id), 0);
        effect_ = std::move(fresh);
    }
    const OSStatus status = effect_->initialize();
    if (status != noErr) {
        log_.error("the effect did not start (error %d); the outputs stay silent",
                   static_cast<int>(status));
        return;
    }
    // The same conversion of the reported seconds as the render command's compensation.
    const long long delay = std::llround(effect_->latencySeconds() * rate_) + unreportedDelay_;
    bypass_.prepare(layout_.channels, static_cast<uint32_t>(delay),
                    effect_->maximumFramesPerSlice(), rate_);
    latencyFrames_ = static_cast<float>(delay);
    sampleTime_ = 0.0;
    active_ = true;
}

void Plugin::deactivate() {
    effect_->uninitialize();
    active_ = false;
}

void Plugin::restoreKnob(uint32_t id, float value) {
    effect_->setParameter(id, kAudioUnitScope_Global, 0, value, 0);
}

void Plugin::writeControl(uint32_t port, float value) {
    if (ports_[port] != nullptr) *ports_[port] = value;
}

void Plugin::silence(uint32_t offset, uint32_t frames) {
    for (uint32_t c = 0; c < layout_.channels; ++c)
        if (float* out = ports_[layout_.audioOut(c)]; out != nullptr)
            std::fill_n(out + offset, frames, 0.0f);
}

void Plugin::applyControls() {
    for (uint32_t id = 0; id < kKnobCount; ++id) {
        const float* port = ports_[id];
        if (port == nullptr) continue; // never connected: the knob keeps its value
        const float value = *port;
        // Only a port that moved is applied, so a restored value stands until the host changes
        // that knob; the first run applies every connected port.
        if (!(value == seen_[id])) {
            seen_[id] = value;
            // Clamps, and takes the default for a value that is not finite.
            effect_->setParameter(id, kAudioUnitScope_Global, 0, value, 0);
        }
    }
    // The switch counts as on from 0.5, like every flag of the effect; unconnected or not
    // finite means enabled. The effect's own bypass (an undelayed copy) stays off: the wrapper
    // bypasses in time with the latency it reports.
    const float* enabled = ports_[kPortEnabled];
    bypass_.setEnabled(!(enabled != nullptr && std::isfinite(*enabled) && *enabled < 0.5f));
}

void Plugin::run(uint32_t frames) {
    writeControl(kPortLatency, latencyFrames_);
    if (!active_) {
        silence(0, frames);
        writeControl(kPortTubeMeter, kMeterFloor);
        return;
    }
    applyControls();
    // The base refuses blocks above its maximum frames per slice: longer host blocks go in
    // slices of that size, which are whole numbers of the effect's chunks.
    const uint32_t maxFrames = effect_->maximumFramesPerSlice();
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(frames - done, maxFrames);
        renderSlice(done, n);
        done += n;
    }
    writeControl(kPortTubeMeter, effect_->parameterValue(TolvaLite::kTubeMeter));
}

void Plugin::renderSlice(uint32_t offset, uint32_t frames) {
    const float* in[2]{};
    float* out[2]{};
    for (uint32_t c = 0; c < layout_.channels; ++c) {
        const float* inPort = ports_[layout_.audioIn(c)];
        float* outPort = ports_[layout_.audioOut(c)];
        in[c] = inPort != nullptr ? inPort + offset : nullptr;
        out[c] = outPort != nullptr ? outPort + offset : nullptr;
    }
    // The input first: the host may have given one buffer for input and output.
    bypass_.takeInput(in, frames);
    renderEffect(offset, frames);
    bypass_.mix(out, frames);
}

void Plugin::renderEffect(uint32_t offset, uint32_t frames) {
    TwoBufferList buffers{};
    AudioBufferList& list = buffers.list;
    list.mNumberBuffers = layout_.channels;
    AudioBuffer* out = list.mBuffers;
    for (uint32_t c = 0; c < layout_.channels; ++c) {
        float* port = ports_[layout_.audioOut(c)];
        // A null output gets the effect's own scratch buffer.
        out[c] = {1, frames * UInt32{sizeof(float)}, port != nullptr ? port + offset : nullptr};
    }
    AudioTimeStamp stamp{};
    stamp.mSampleTime = sampleTime_;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    sliceOffset_ = offset;
    if (effect_->render(&flags, &stamp, 0, frames, &list) != noErr) silence(offset, frames);
    sampleTime_ += frames;
}

OSStatus Plugin::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                             UInt32, UInt32, AudioBufferList* ioData) {
    auto* self = static_cast<Plugin*>(refCon);
    const UInt32 channels = std::min(ioData->mNumberBuffers, self->layout_.channels);
    AudioBuffer* buffers = ioData->mBuffers;
    for (UInt32 c = 0; c < channels; ++c) {
        const float* port = self->ports_[self->layout_.audioIn(c)];
        // The host's buffer is read where it lies; null makes the base substitute silence.
        buffers[c].mData =
            port != nullptr ? const_cast<float*>(port + self->sliceOffset_) : nullptr;
    }
    return noErr;
}

} // namespace zk::lv2
