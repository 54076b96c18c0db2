#pragma once
// Subnormal numbers flushed to zero while the guard lives; the caller's mode comes back after.
// The host's render cycle flushes them already; the guard gives every other caller (tools, tests,
// other hosts) the same arithmetic, and keeps the resampler's allpass chains from settling into
// endless cycles of the smallest subnormals after loud audio falls silent.

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace zk {

class ScopedFlushDenormals {
public:
#if defined(__SSE2__)
    ScopedFlushDenormals() noexcept : saved(_mm_getcsr()) {
        _mm_setcsr(saved | kFlushBits);
    }
    ~ScopedFlushDenormals() {
        _mm_setcsr(saved);
    }

private:
    static constexpr unsigned kFlushBits = 0x8040u; // flush-to-zero and denormals-are-zero
    unsigned saved;
#else
    ScopedFlushDenormals() noexcept = default;
#endif
public:
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};

} // namespace zk
