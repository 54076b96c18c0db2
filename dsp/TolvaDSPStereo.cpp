// The two-channel vector path's dispatch: per-call targets, the control steps of each
// sub-block, and the kernel of the lane width chosen at prepare.

#include "dsp/LaneKernels.h"

#include <algorithm>

namespace zk {

void TolvaDSP::processStereo(const float* const* in, float* const* out, int frames,
                             const TolvaParams& p, EngineMath math) noexcept {
    const TolvaTargets t = beginBlock(2, p);
    if (frames <= 0) return;
    void (*const kernel)(const StereoKernelCall&) noexcept = laneKernels(lanes).stereo;
    constexpr int kRun = 32 * StereoKernelCall::kMaxSubBlocks;
    TolvaHeld held[StereoKernelCall::kMaxSubBlocks];
    for (int f0 = 0; f0 < frames; f0 += kRun) {
        const int n = std::min(kRun, frames - f0);
        for (int b = 0; b * 32 < n; ++b)
            held[b] = stepControls(t);
        StereoKernelCall call;
        call.engine = this;
        call.in[0] = in[0] + f0;
        call.in[1] = in[1] + f0;
        call.out[0] = out[0] + f0;
        call.out[1] = out[1] + f0;
        call.frames = n;
        call.targets = &t;
        call.held = held;
        call.math = math;
        kernel(call);
    }
}

} // namespace zk
