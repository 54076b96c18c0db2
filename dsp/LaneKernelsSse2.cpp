// The lane kernels in 128-bit SSE2 lanes: every x86-64 processor runs them.
#define ZK_LANES_ISA "sse2"
#define ZK_LANES_BITS 128
#include "dsp/LimiterPeakKernel.h"
#include "dsp/StereoKernel.h"

void zk::runStereoKernelSse2(const StereoKernelCall& call) noexcept {
    runStereoKernel(call);
}

zk::FastBatches zk::fastBatchesSse2() noexcept {
    return wideFastBatches();
}

void zk::limiterPeaksSse2(const LimiterPeakCall& call) noexcept {
    limiterPeaks(call);
}
