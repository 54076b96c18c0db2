#pragma once
// The lane kernels, one set per instruction set: the engine's two-channel path
// (StereoKernel.h) and one-channel path (MonoKernel.h), their fast batch functions, and the
// limiter's peak detection (LimiterPeakKernel.h). Each set is compiled from the same source for its
// own lanes (LaneKernelsSse2.cpp, ...Avx2.cpp, ...Avx512.cpp); prepare picks the width.

#include "dsp/SimdLanes.h"
#include "dsp/TolvaDSP.h"

namespace zk {

// One run of a vector path: up to kMaxSubBlocks control sub-blocks of 32 host frames of one
// channel (the first of `in` and `out`) or two.
struct EngineKernelCall {
    static constexpr int kMaxSubBlocks = 8;

    TolvaDSP* engine = nullptr; // state by stage, read at the start and written at the end
    const float* in[2] = {};    // host-rate input, per channel
    float* out[2] = {};         // host-rate output, per channel (may be the input)
    int frames = 0;             // at most 32 * kMaxSubBlocks
    const TolvaTargets* targets = nullptr;
    const TolvaHeld* held = nullptr; // one per sub-block
    EngineMath math = EngineMath::fast;
};

// The vector path's fast batch functions in one lane width, so that tests can hold them to the
// library. Lengths are multiples of 16 (float batches) or 8 (double batches).
struct FastBatches {
    void (*log10)(const float* x, float* out, int n) noexcept;
    void (*powerRatioDb)(const double* ratio, float* out, int n) noexcept;
    void (*pow10)(const float* x, float* out, int n) noexcept;
    void (*hum)(const double* phase, float* first, float* third, int n) noexcept;
    void (*tanh)(float* x, int n) noexcept; // in place
};

// The limiter's detector over a block: for every frame, the largest of the centre sample's and
// the three interpolated values' magnitudes over all channels.
struct LimiterPeakCall {
    static constexpr int kFramesPerGroup = 16; // frames side by side at most
    static constexpr int kTaps = 16;           // interpolator length

    // Per channel: the 15 inputs before the block, the block, then zeros up to a whole group.
    const float* lines[2] = {};
    int channels = 0;
    int frames = 0;                   // peaks computed: whole groups covering the block
    const float* tapsSplat = nullptr; // 3 x 16 taps, phase by phase, each repeated 16 times
    float* peaks = nullptr;           // one per frame
};

// The kernels of one lane width. Only call them in lanes the processor runs.
struct LaneKernelSet {
    void (*stereo)(const EngineKernelCall& call) noexcept;
    void (*mono)(const EngineKernelCall& call) noexcept;
    FastBatches fastBatches;
    void (*limiterPeaks)(const LimiterPeakCall& call) noexcept;
};

extern const LaneKernelSet kLaneKernelsSse2;
extern const LaneKernelSet kLaneKernelsAvx2;
extern const LaneKernelSet kLaneKernelsAvx512;

inline const LaneKernelSet& laneKernels(SimdLanes lanes) noexcept {
    switch (lanes) {
    case SimdLanes::avx512:
        return kLaneKernelsAvx512;
    case SimdLanes::avx2:
        return kLaneKernelsAvx2;
    case SimdLanes::sse2:
        break;
    }
    return kLaneKernelsSse2;
}

} // namespace zk
