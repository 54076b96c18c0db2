// The limiter's peak detector over a block in vector lanes, one frame per lane (as many frames
// side by side as a register holds), compiled once per instruction set like the engine's kernel
// (see StereoKernel.h for the region). Each lane sums its 16-tap window in tap order from 0 and
// takes the magnitudes' maximum in the order of the plain per-frame detector, so every width gives
// its bits.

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

// One register of frames: 4, 8 or 16 side by side.
typedef RegF FramesF;
typedef RegI FramesI;
constexpr int kFramesPerRegister = kRegFloats;

inline FramesF magnitude(FramesF v) noexcept {
    return reinterpret_cast<FramesF>(reinterpret_cast<FramesI>(v) & 0x7fffffff);
}

// max(peak, candidate) as the plain detector takes it: a candidate that is not a number
// leaves the peak.
inline FramesF keepLarger(FramesF peak, FramesF candidate) noexcept {
    return sel(lessThan(peak, candidate), candidate, peak);
}

void limiterPeaks(const LimiterPeakCall& call) noexcept {
    constexpr int kTaps = LimiterPeakCall::kTaps;
    const auto tap = [&call](int phase, int m) {
        return loadv<FramesF>(call.tapsSplat +
                              (phase * kTaps + m) * LimiterPeakCall::kFramesPerGroup);
    };
    for (int k = 0; k < call.frames; k += kFramesPerRegister) {
        FramesF peak = FramesF{};
        for (int c = 0; c < call.channels; ++c) {
            const float* x = call.lines[c] + k;
            FramesF s0 = FramesF{}, s1 = FramesF{}, s2 = FramesF{};
            for (int m = 0; m < kTaps; ++m) {
                const FramesF w = loadv<FramesF>(x + m);
                s0 = s0 + tap(0, m) * w;
                s1 = s1 + tap(1, m) * w;
                s2 = s2 + tap(2, m) * w;
            }
            peak = keepLarger(peak, magnitude(loadv<FramesF>(x + 7)));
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
