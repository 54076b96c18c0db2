// Every call into the C allocator of the program, and of the shared libraries it loads (they
// resolve these names through the program first), passes through here to be counted; the
// allocating itself is the C library's own. Only for builds without sanitizers, whose runtimes
// own these names.
#include "AllocationTrap.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* p, size_t size) noexcept;
void* __libc_memalign(size_t alignment, size_t size) noexcept;
void __libc_free(void* p) noexcept;

void* malloc(size_t size) noexcept {
    zk::test::trap::detail::countMalloc();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    zk::test::trap::detail::countMalloc();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
    zk::test::trap::detail::countMalloc();
    return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    zk::test::trap::detail::countMalloc();
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    zk::test::trap::detail::countMalloc();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    zk::test::trap::detail::countMalloc();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr && size != 0) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) noexcept {
    __libc_free(p);
}
}
