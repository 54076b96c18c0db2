// The format-neutral plug-in: one TolvaLite effect as every format wrapper drives it. It holds
// the parameter values, runs the engine over the host's buffers in slices, keeps the host's
// bypass in time with the latency it reports (DryBypass), and knows that latency. Nothing here
// knows a format: a wrapper turns its host's calls into these and nothing more.
//
// Thread tags:
//   [main]  set-up: construction, activate, deactivate; never while process runs
//   [audio] process: real-time, no allocation, lock or system call
//   [any]   lock-free
#pragma once

#include "DryBypass.h"
#include "ParameterValues.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace zk {
class TolvaLiteDSP;
}

namespace zk::plugin {

// A parameter change at a frame of the block being processed: a knob (its table ID) or the
// bypass switch (kBypassId: bypassed from 0.5 on).
struct ParameterEvent {
    uint32_t frame = 0;
    uint32_t id = 0;
    float value = 0.0f;
};

class Processor {
public:
    // The engine runs at most this many frames per call; longer host blocks go in slices.
    static constexpr uint32_t kMaxSlice = 4096;
    static constexpr uint32_t kMaxChannels = 2;

    // [main] An effect for `channels` (1 or 2) inputs and as many outputs. Throws
    // std::bad_alloc.
    explicit Processor(uint32_t channels);
    ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // [main] Starts from clean state at `rate`: after anything was processed, a new engine
    // (its noise generators too) with the same knobs. False for a rate the effect does not
    // take: then the instance stays inactive. Throws std::bad_alloc.
    bool activate(double rate);
    void deactivate() { active_ = false; }
    bool active() const { return active_; }
    // The whole chain's delay in frames at the rate of the last successful activate; 0 before.
    uint32_t latencyFrames() const { return latency_; }
    uint32_t channels() const { return channels_; }

    // [audio] The host's switch. While bypassed, the output is the input delayed by
    // latencyFrames(); a switch either way crossfades over DryBypass::kRampSeconds. After
    // activate the switch takes its state at once: from the first call, or, when the first
    // block comes before any, from the last call before activate.
    void setEnabled(bool enabled) {
        bypass_.setEnabled(enabled);
        enabled_.store(enabled, std::memory_order_relaxed);
    }
    // [any] The switch as last set (true before any call).
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

    // [audio] `frames` frames (any number, 0 included) of each channel from `in` to `out`. A
    // null input reads as silence, a null output is skipped, and an input may be its own
    // output. Inactive, the outputs are silent.
    void process(const float* const* in, float* const* out, uint32_t frames) noexcept;
    // [audio] The same, applying `events` (sorted by frame) each from its frame on: the block
    // is split at their frames. An event at or past the block's end applies after the last
    // frame; an unknown ID is ignored.
    void process(const float* const* in, float* const* out, uint32_t frames,
                 std::span<const ParameterEvent> events) noexcept;
    // [audio] One event, now.
    void apply(const ParameterEvent& event) noexcept;

    // [any] Clears what the engine has heard, at the start of the next process; the meter
    // rests.
    void reset() noexcept;

    // [any] Knob values (set from any thread; the next block reads them) and the meter.
    ParameterValues& parameters() { return values_; }
    const ParameterValues& parameters() const { return values_; }
    // [any] Blocks the engine has processed since construction (wraps): the panel's sign of
    // audio flowing.
    uint32_t processedBlocks() const { return processed_.load(std::memory_order_relaxed); }

private:
    void renderSlice(const float* const* in, float* const* out, uint32_t offset,
                     uint32_t frames) noexcept;

    uint32_t channels_;
    ParameterValues values_;
    std::unique_ptr<TolvaLiteDSP> dsp_;
    bool dspUsed_ = false; // the engine has processed since it was made
    DryBypass bypass_;
    std::unique_ptr<float[]> scratch_; // silent input, then unconnected outputs: kMaxSlice each
    uint32_t latency_ = 0;
    bool active_ = false;
    std::atomic<bool> enabled_{true};
    std::atomic<uint32_t> processed_{0};
};

} // namespace zk::plugin
