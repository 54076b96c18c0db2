// The lane kernels in 128-bit SSE2 lanes: every x86-64 processor runs them.
#define ZK_LANES_ISA "sse2"
#define ZK_LANES_BITS 128
#include "dsp/LimiterPeakKernel.h"
#include "dsp/MonoKernel.h"
#include "dsp/StereoKernel.h"

// Constant-initialised: no code of this width runs before the processor is known to run it.
constinit const zk::LaneKernelSet zk::kLaneKernelsSse2 = {runStereoKernel, runMonoKernel,
                                                          wideFastBatches(), limiterPeaks};
