#include "Processor.h"

#include "ChainLatency.h"
#include "dsp/DenormalGuard.h"
#include "dsp/SampleRates.h"
#include "dsp/TolvaLiteDSP.h"

#include <algorithm>

namespace zk::plugin {

Processor::Processor(uint32_t channels)
    : channels_(std::clamp(channels, 1u, kMaxChannels)), dsp_(std::make_unique<TolvaLiteDSP>()),
      scratch_(std::make_unique<float[]>(size_t{kMaxSlice} * (1 + kMaxChannels))) {}

Processor::~Processor() = default;

bool Processor::activate(double rate) {
    active_ = false;
    latency_ = 0;
    if (!isSupportedSampleRate(rate)) return false;
    // The engine's hiss generators are never re-seeded: only a new engine forgets them.
    if (dspUsed_) {
        dsp_ = std::make_unique<TolvaLiteDSP>();
        dspUsed_ = false;
    }
    dsp_->prepare(rate);
    dsp_->requestClear();
    values_.setMeter(kMeterRest);
    latency_ = chainLatencyFrames(*dsp_, rate);
    bypass_.prepare(channels_, latency_, kMaxSlice, rate);
    std::fill_n(scratch_.get(), kMaxSlice, 0.0f);
    active_ = true;
    return true;
}

void Processor::reset() noexcept {
    dsp_->requestClear();
    values_.setMeter(kMeterRest);
}

void Processor::apply(const ParameterEvent& event) noexcept {
    if (event.id == kBypassId)
        setEnabled(!(event.value >= 0.5f));
    else
        values_.setKnob(event.id, event.value);
}

void Processor::process(const float* const* in, float* const* out, uint32_t frames) noexcept {
    if (!active_) {
        for (uint32_t c = 0; c < channels_; ++c)
            if (out[c] != nullptr) std::fill_n(out[c], frames, 0.0f);
        return;
    }
    // Without a word from the host since activation, the switch stands as it was last set.
    if (!bypass_.settled()) bypass_.setEnabled(enabled());
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(frames - done, kMaxSlice);
        renderSlice(in, out, done, n);
        done += n;
    }
}

void Processor::process(const float* const* in, float* const* out, uint32_t frames,
                        std::span<const ParameterEvent> events) noexcept {
    uint32_t done = 0;
    size_t next = 0;
    while (done < frames) {
        while (next < events.size() && events[next].frame <= done)
            apply(events[next++]);
        const uint32_t until = next < events.size() ? std::min(events[next].frame, frames) : frames;
        const float* inAt[kMaxChannels]{};
        float* outAt[kMaxChannels]{};
        for (uint32_t c = 0; c < channels_; ++c) {
            inAt[c] = in[c] != nullptr ? in[c] + done : nullptr;
            outAt[c] = out[c] != nullptr ? out[c] + done : nullptr;
        }
        process(inAt, outAt, until - done);
        done = until;
    }
    while (next < events.size())
        apply(events[next++]);
}

void Processor::renderSlice(const float* const* in, float* const* out, uint32_t offset,
                            uint32_t frames) noexcept {
    const float* engineIn[kMaxChannels]{};
    float* engineOut[kMaxChannels]{};
    const float* bypassIn[kMaxChannels]{};
    float* mixOut[kMaxChannels]{};
    float* const silence = scratch_.get();
    for (uint32_t c = 0; c < channels_; ++c) {
        bypassIn[c] = in[c] != nullptr ? in[c] + offset : nullptr;
        engineIn[c] = bypassIn[c] != nullptr ? bypassIn[c] : silence;
        mixOut[c] = out[c] != nullptr ? out[c] + offset : nullptr;
        engineOut[c] = mixOut[c] != nullptr ? mixOut[c] : silence + size_t{kMaxSlice} * (1 + c);
    }
    // The input first: the host may have given one buffer for input and output.
    bypass_.takeInput(bypassIn, frames);
    {
        const ScopedFlushDenormals flush;
        dsp_->process(engineIn, engineOut, static_cast<int>(channels_), static_cast<int>(frames),
                      values_.get(paramId("bass")), values_.get(paramId("high")),
                      values_.get(paramId("surround")), values_.get(paramId("tube")));
    }
    dspUsed_ = true;
    values_.setMeter(dsp_->meterDb());
    processed_.fetch_add(1, std::memory_order_relaxed);
    bypass_.mix(mixOut, frames);
}

} // namespace zk::plugin
