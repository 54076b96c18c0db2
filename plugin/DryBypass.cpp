#include "DryBypass.h"

#include <algorithm>
#include <cmath>

namespace zk::plugin {

void DryBypass::prepare(uint32_t channels, uint32_t delayFrames, uint32_t maxFrames, double rate) {
    channels_ = channels;
    delay_ = std::max(delayFrames, 1u);
    write_ = 0;
    line_.assign(channels, std::vector<float>(delay_, 0.0f));
    dry_.assign(channels, std::vector<float>(maxFrames, 0.0f));
    gain_.assign(maxFrames, 1.0f);
    step_ = static_cast<float>(1.0 / std::max(1.0, std::round(kRampSeconds * rate)));
    settled_ = false;
}

void DryBypass::setEnabled(bool enabled) {
    target_ = enabled ? 1.0f : 0.0f;
    // After activation the instance starts in the state the host asks for, without a ramp.
    if (!settled_) position_ = target_;
    settled_ = true;
}

void DryBypass::takeInput(const float* const* in, uint32_t frames) {
    for (uint32_t c = 0; c < channels_; ++c) {
        float* line = line_[c].data();
        float* dry = dry_[c].data();
        const float* input = in[c];
        uint32_t slot = write_;
        for (uint32_t i = 0; i < frames; ++i) {
            dry[i] = line[slot]; // written `delay_` frames ago
            line[slot] = input != nullptr ? input[i] : 0.0f;
            slot = slot + 1 == delay_ ? 0 : slot + 1;
        }
    }
    write_ = static_cast<uint32_t>((uint64_t{write_} + frames) % delay_);
}

void DryBypass::mix(float* const* out, uint32_t frames) {
    if (position_ == 1.0f && target_ == 1.0f) return; // processed as it is
    // An S-curve (3p² − 2p³) over the linear ramp: no kink where the ramp starts or ends.
    float p = position_;
    for (uint32_t i = 0; i < frames; ++i) {
        p += std::clamp(target_ - p, -step_, step_);
        gain_[i] = p * p * (3.0f - 2.0f * p);
    }
    position_ = p;
    for (uint32_t c = 0; c < channels_; ++c) {
        float* wet = out[c];
        if (wet == nullptr) continue;
        const float* dry = dry_[c].data();
        // The ends give either side exactly, so a dry sample that is not finite never reaches
        // the processed output, and the bypassed output is the delayed input bit for bit.
        for (uint32_t i = 0; i < frames; ++i) {
            const float g = gain_[i];
            wet[i] = g >= 1.0f ? wet[i] : g <= 0.0f ? dry[i] : wet[i] * g + dry[i] * (1.0f - g);
        }
    }
}

} // namespace zk::plugin
