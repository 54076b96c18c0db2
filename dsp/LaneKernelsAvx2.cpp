// The lane kernels in 256-bit AVX2 lanes. FMA stays off: a fused multiply-add rounds once
// where the plain path rounds twice.
#define ZK_LANES_ISA "avx2"
#define ZK_LANES_BITS 256
#include "dsp/LimiterPeakKernel.h"
#include "dsp/MonoKernel.h"
#include "dsp/StereoKernel.h"

// Constant-initialised: no code of this width runs before the processor is known to run it.
constinit const zk::LaneKernelSet zk::kLaneKernelsAvx2 = {runStereoKernel, runMonoKernel,
                                                          wideFastBatches(), limiterPeaks};
