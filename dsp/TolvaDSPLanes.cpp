// The vector paths' dispatch: per-call targets, the control steps of each sub-block, and the
// one- or two-channel kernel of the lane width chosen at prepare.

#include "dsp/LaneKernels.h"

#include <algorithm>

namespace zk {

void TolvaDSP::processLanes(const float* const* in, float* const* out, int channels, int frames,
                            const TolvaParams& p, EngineMath math) noexcept {
    const TolvaTargets t = beginBlock(channels, p);
    if (frames <= 0) return;
    const LaneKernelSet& set = laneKernels(lanes);
    void (*const kernel)(const EngineKernelCall&) noexcept =
        std::clamp(channels, 0, 2) == 2 ? set.stereo : set.mono;
    constexpr int kRun = 32 * EngineKernelCall::kMaxSubBlocks;
    TolvaHeld held[EngineKernelCall::kMaxSubBlocks];
    for (int f0 = 0; f0 < frames; f0 += kRun) {
        const int n = std::min(kRun, frames - f0);
        for (int b = 0; b * 32 < n; ++b)
            held[b] = stepControls(t);
        EngineKernelCall call;
        call.engine = this;
        for (int c = 0; c < std::clamp(channels, 1, 2); ++c) {
            call.in[c] = in[c] + f0;
            call.out[c] = out[c] + f0;
        }
        call.frames = n;
        call.targets = &t;
        call.held = held;
        call.math = math;
        kernel(call);
    }
}

} // namespace zk
