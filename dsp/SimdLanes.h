#pragma once
// Vector instruction sets the engine's two-channel path is built for. One build carries all
// of them; prepare picks the widest one the processor (and the system) runs.

namespace zk {

enum class SimdLanes {
    sse2,  // 128-bit lanes, every x86-64 processor
    avx2,  // 256-bit lanes
    avx512 // 512-bit lanes (F, DQ, BW, VL)
};

inline constexpr SimdLanes kAllSimdLanes[] = {SimdLanes::sse2, SimdLanes::avx2, SimdLanes::avx512};

// The widest lanes this processor runs.
SimdLanes detectSimdLanes() noexcept;
// Whether this processor runs `lanes`.
bool simdLanesSupported(SimdLanes lanes) noexcept;
// "sse2", "avx2" or "avx512".
const char* simdLanesName(SimdLanes lanes) noexcept;

} // namespace zk
