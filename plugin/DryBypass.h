// The host's bypass switch, in every format. Bypassed, the output is the input
// delayed by exactly the latency the plug-in reports, so hosts that compensate it keep the
// track in time; a switch either way crossfades between the processed signal and that delayed
// input over kRampSeconds. The effect keeps running all along, so the processed side is ready
// the moment the switch returns. Both sides are in time, so equal gains (summing to 1) suffice.
//
// Per slice: takeInput before the effect renders (the host may hand one buffer for input and
// output), then mix into the processed output.
#pragma once

#include <cstdint>
#include <vector>

namespace zk::plugin {

class DryBypass {
public:
    static constexpr double kRampSeconds = 0.02;

    // [instantiation] Sizes for `channels`, a delay of `delayFrames` (at least 1) and slices
    // of up to `maxFrames` at `rate`; the delay line starts silent and the next setEnabled
    // takes its state at once. Throws std::bad_alloc.
    void prepare(uint32_t channels, uint32_t delayFrames, uint32_t maxFrames, double rate);
    // [audio] The switch as the host sets it; a change starts a ramp from wherever the last one
    // stands (a ramp cut short turns back from there).
    void setEnabled(bool enabled);
    // [audio] Takes `frames` (at most maxFrames) of each channel's input into the delay line,
    // a null input as silence, and keeps the delayed frames that leave it for mix.
    void takeInput(const float* const* in, uint32_t frames);
    // [audio] Blends the kept input into the processed frames in `out` (a null channel is
    // skipped) and moves the ramp on by `frames`.
    void mix(float* const* out, uint32_t frames);

    // Where the ramp stands: 1 processed, 0 bypassed.
    float position() const { return position_; }
    // Whether a setEnabled came since prepare.
    bool settled() const { return settled_; }

private:
    uint32_t channels_ = 0;
    uint32_t delay_ = 1;
    uint32_t write_ = 0;                   // the delay line's next slot (also its oldest frame)
    std::vector<std::vector<float>> line_; // per channel, `delay_` frames
    std::vector<std::vector<float>> dry_;  // per channel, the slice's delayed input
    std::vector<float> gain_;              // the processed side's gain per frame of the slice
    float position_ = 1.0f;
    float target_ = 1.0f;
    float step_ = 1.0f;    // ramp advance per frame
    bool settled_ = false; // false until the first setEnabled after prepare
};

} // namespace zk::plugin
