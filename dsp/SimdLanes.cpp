#include "dsp/SimdLanes.h"

namespace zk {

bool simdLanesSupported(SimdLanes lanes) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    // The checks include the system's support: the wide register state must be saved on
    // context switches, not only be present in the processor.
    __builtin_cpu_init();
    switch (lanes) {
    case SimdLanes::sse2:
        return true;
    case SimdLanes::avx2:
        return __builtin_cpu_supports("avx2");
    case SimdLanes::avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    }
    return false;
#else
    return lanes == SimdLanes::sse2;
#endif
}

SimdLanes detectSimdLanes() noexcept {
    if (simdLanesSupported(SimdLanes::avx512)) return SimdLanes::avx512;
    if (simdLanesSupported(SimdLanes::avx2)) return SimdLanes::avx2;
    return SimdLanes::sse2;
}

const char* simdLanesName(SimdLanes lanes) noexcept {
    switch (lanes) {
    case SimdLanes::sse2:
        return "sse2";
    case SimdLanes::avx2:
        return "avx2";
    case SimdLanes::avx512:
        return "avx512";
    }
    return "?";
}

} // namespace zk
