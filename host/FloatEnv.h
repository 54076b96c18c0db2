// Flush-to-zero and denormals-are-zero for the span of one scope, restoring the caller's
// floating-point control state on every way out (including an exception passing through).
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace zk {

class ScopedDenormalFlush {
public:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;

    ScopedDenormalFlush() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero);
    }
    ~ScopedDenormalFlush() {
        _mm_setcsr(saved);
    }

private:
    unsigned saved;
#elif defined(__aarch64__)
    static constexpr unsigned long kFlushToZero = 1ul << 24; // FPCR.FZ

    ScopedDenormalFlush() {
        __asm__ volatile("mrs %0, fpcr" : "=r"(saved));
        const unsigned long flushing = saved | kFlushToZero;
        __asm__ volatile("msr fpcr, %0" : : "r"(flushing));
    }
    ~ScopedDenormalFlush() {
        __asm__ volatile("msr fpcr, %0" : : "r"(saved));
    }

private:
    unsigned long saved = 0;
#else
    ScopedDenormalFlush() = default;
#endif

public:
    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;
};

} // namespace zk
