// The two-channel vector path in 256-bit AVX2 lanes. FMA stays off: a fused multiply-add
// rounds once where the plain path rounds twice.
#define ZK_STEREO_KERNEL_TARGET _Pragma("GCC target(\"avx2\")")
#define ZK_STEREO_KERNEL_BITS 256
#include "dsp/StereoKernel.h"

void zk::runStereoKernelAvx2(const StereoKernelCall& call) noexcept {
    runStereoKernel(call);
}

zk::FastBatches zk::fastBatchesAvx2() noexcept {
    return wideFastBatches();
}
