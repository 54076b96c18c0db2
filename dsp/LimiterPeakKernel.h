// The limiter's peak detector over a block in vector lanes, one frame per lane (16 frames side
// by side), compiled once per instruction set like the engine's kernel (see StereoKernel.h for
// the region). Each lane sums its 16-tap window in tap order from 0 and takes the magnitudes'
// maximum in the order of the plain per-frame detector, so every width gives its bits.

#pragma once

#include "dsp/LaneKernels.h"

#include <cstdint>
#include <immintrin.h>

#include "dsp/LaneRegion.h"

ZK_LANES_BEGIN
#define ZK_LANES_REGION 1

namespace zk {
namespace {

#include "dsp/LaneTypes.h"

inline F16 magnitude(F16 v) noexcept {
    return reinterpret_cast<F16>(reinterpret_cast<I16>(v) & 0x7fffffff);
}

// max(peak, candidate) as the plain detector takes it: a candidate that is not a number
// leaves the peak.
inline F16 keepLarger(F16 peak, F16 candidate) noexcept {
    return sel(lessThan(peak, candidate), candidate, peak);
}

void limiterPeaks(const LimiterPeakCall& call) noexcept {
    constexpr int kTaps = 16;
    for (int k = 0; k < call.frames; k += LimiterPeakCall::kFramesPerGroup) {
        F16 peak = F16{};
        for (int c = 0; c < call.channels; ++c) {
            const float* x = call.lines[c] + k;
            F16 s0 = F16{}, s1 = F16{}, s2 = F16{};
            for (int m = 0; m < kTaps; ++m) {
                const F16 w = loadv<F16>(x + m);
                s0 = s0 + call.taps[m] * w;
                s1 = s1 + call.taps[kTaps + m] * w;
                s2 = s2 + call.taps[2 * kTaps + m] * w;
            }
            peak = keepLarger(peak, magnitude(loadv<F16>(x + 7)));
            peak = keepLarger(peak, magnitude(s0));
            peak = keepLarger(peak, magnitude(s1));
            peak = keepLarger(peak, magnitude(s2));
        }
        storev(call.peaks + k, peak);
    }
}

} // namespace
} // namespace zk

#undef ZK_LANES_REGION
ZK_LANES_END
