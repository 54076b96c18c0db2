#pragma once
// Entry points of the lane kernels, one per instruction set: the engine's two-channel path
// (StereoKernel.h), its fast batch functions, and the limiter's peak detection
// (LimiterPeakKernel.h). Each is compiled from the same source for its own lanes
// (LaneKernelsSse2.cpp, ...Avx2.cpp, ...Avx512.cpp); prepare picks one.

#include "dsp/TolvaDSP.h"

namespace zk {

// One run of the vector path: up to kMaxSubBlocks control sub-blocks of 32 host frames.
struct StereoKernelCall {
    static constexpr int kMaxSubBlocks = 8;

    TolvaDSP* engine = nullptr; // state by stage, read at the start and written at the end
    const float* in[2] = {};    // host-rate input, per channel
    float* out[2] = {};         // host-rate output, per channel (may be the input)
    int frames = 0;             // at most 32 * kMaxSubBlocks
    const TolvaTargets* targets = nullptr;
    const TolvaHeld* held = nullptr; // one per sub-block
    EngineMath math = EngineMath::fast;
};

void runStereoKernelSse2(const StereoKernelCall& call) noexcept;
void runStereoKernelAvx2(const StereoKernelCall& call) noexcept;
void runStereoKernelAvx512(const StereoKernelCall& call) noexcept;

// The vector path's fast batch functions in one lane width, so that tests can hold them to the
// library. Lengths are multiples of 16 (float batches) or 8 (double batches).
struct FastBatches {
    void (*log10)(const float* x, float* out, int n) noexcept;
    void (*powerRatioDb)(const double* ratio, float* out, int n) noexcept;
    void (*pow10)(const float* x, float* out, int n) noexcept;
    void (*hum)(const double* phase, float* first, float* third, int n) noexcept;
    void (*tanh)(float* x, int n) noexcept; // in place
};

FastBatches fastBatchesSse2() noexcept;
FastBatches fastBatchesAvx2() noexcept;
FastBatches fastBatchesAvx512() noexcept;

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

void limiterPeaksSse2(const LimiterPeakCall& call) noexcept;
void limiterPeaksAvx2(const LimiterPeakCall& call) noexcept;
void limiterPeaksAvx512(const LimiterPeakCall& call) noexcept;

} // namespace zk
