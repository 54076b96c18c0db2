#include "dsp/PathDelay.h"

#include "dsp/TolvaLiteDSP.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace zk {

int unreportedDelayFrames(double sampleRate) {
    // Beyond the look-ahead the peak lies within a few frames; this leaves room to spare.
    constexpr int kSearchFrames = 64;
    // Well under the limiter's ceiling, so its gain stays at 1 and cannot move the peak.
    constexpr float kProbeLevel = 0.25f;
    auto dsp = std::make_unique<TolvaLiteDSP>();
    dsp->prepare(sampleRate);
    const int lookAhead = dsp->limiter.latencySamples;
    const auto frames = static_cast<size_t>(lookAhead + kSearchFrames);
    std::vector<float> in(frames, 0.0f), out(frames, 0.0f);
    in[0] = kProbeLevel;
    const float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    dsp->process(inputs, outputs, 1, static_cast<int>(frames), 0.0f, 0.0f, 0.0f, 0.0f);
    size_t peak = 0;
    for (size_t i = 1; i < frames; ++i)
        if (std::fabs(out[i]) > std::fabs(out[peak])) peak = i;
    return static_cast<int>(peak) - lookAhead;
}

} // namespace zk
