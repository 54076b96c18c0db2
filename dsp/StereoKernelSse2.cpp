// The two-channel vector path in 128-bit SSE2 lanes: every x86-64 processor runs it.
#define ZK_STEREO_KERNEL_TARGET
#define ZK_STEREO_KERNEL_BITS 128
#include "dsp/StereoKernel.h"

void zk::runStereoKernelSse2(const StereoKernelCall& call) noexcept {
    runStereoKernel(call);
}

zk::FastBatches zk::fastBatchesSse2() noexcept {
    return wideFastBatches();
}
