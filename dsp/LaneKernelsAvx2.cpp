// The lane kernels in 256-bit AVX2 lanes. FMA stays off: a fused multiply-add rounds once
// where the plain path rounds twice.
#define ZK_LANES_ISA "avx2"
#define ZK_LANES_BITS 256
#include "dsp/LimiterPeakKernel.h"
#include "dsp/StereoKernel.h"

void zk::runStereoKernelAvx2(const StereoKernelCall& call) noexcept {
    runStereoKernel(call);
}

zk::FastBatches zk::fastBatchesAvx2() noexcept {
    return wideFastBatches();
}

void zk::limiterPeaksAvx2(const LimiterPeakCall& call) noexcept {
    limiterPeaks(call);
}
