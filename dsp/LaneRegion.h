#pragma once
// The instruction-set region of a lane kernel. A translation unit defines ZK_LANES_ISA (the
// target, "sse2", "avx2" or "avx512f,avx512dq,avx512bw,avx512vl") and ZK_LANES_BITS (its
// register width) and includes the kernels; each kernel opens the region after its own
// includes (ZK_LANES_BEGIN) and closes it at its end (ZK_LANES_END). Only what is defined in
// between is compiled for the target: what the region calls from the headers above keeps the
// base instruction set, so the linker can never hand a wide copy of a shared function to code
// that runs on any processor. Never a fused multiply-add: none of the targets enables FMA.

#if !defined(ZK_LANES_ISA) || !defined(ZK_LANES_BITS)
#error "define ZK_LANES_ISA and ZK_LANES_BITS before including a lane kernel"
#endif

#define ZK_LANES_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define ZK_LANES_OPEN(isa)                                                                         \
    ZK_LANES_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define ZK_LANES_BEGIN ZK_LANES_OPEN(ZK_LANES_ISA)
#define ZK_LANES_END ZK_LANES_PRAGMA(clang attribute pop)
#else
#define ZK_LANES_OPEN(isa) ZK_LANES_PRAGMA(GCC push_options) ZK_LANES_PRAGMA(GCC target(isa))
#define ZK_LANES_BEGIN ZK_LANES_OPEN(ZK_LANES_ISA)
#define ZK_LANES_END ZK_LANES_PRAGMA(GCC pop_options)
#endif
