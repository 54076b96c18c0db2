// The lane kernels in 512-bit AVX-512 lanes (F, DQ, BW, VL). FMA stays off: a fused
// multiply-add rounds once where the plain path rounds twice.
#define ZK_LANES_ISA "avx512f,avx512dq,avx512bw,avx512vl"
#define ZK_LANES_BITS 512
#include "dsp/LimiterPeakKernel.h"
#include "dsp/MonoKernel.h"
#include "dsp/StereoKernel.h"

// Constant-initialised: no code of this width runs before the processor is known to run it.
constinit const zk::LaneKernelSet zk::kLaneKernelsAvx512 = {runStereoKernel, runMonoKernel,
                                                            wideFastBatches(), limiterPeaks};
