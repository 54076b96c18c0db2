// Every C heap call of the process (shared libraries and dlopen'ed plug-ins included, which
// resolve malloc through the program first) passes through here to be counted, and an
// allocation chosen with FailAt fails. The calls go on to the C library's own allocator, so
// memory from here and from anywhere else is one and the same.
#include "AllocationTrap.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t align, size_t size);
void __libc_free(void* p);
}

using zk::test::trap::detail::heapCallFails;

extern "C" {

void* malloc(size_t size) {
    return heapCallFails(true) ? nullptr : __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    return heapCallFails(true) ? nullptr : __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    return heapCallFails(true) ? nullptr : __libc_realloc(p, size);
}
void free(void* p) {
    if (p == nullptr) return; // free(NULL) touches nothing
    heapCallFails(false);
    __libc_free(p);
}
void* memalign(size_t align, size_t size) {
    return heapCallFails(true) ? nullptr : __libc_memalign(align, size);
}
void* aligned_alloc(size_t align, size_t size) {
    return heapCallFails(true) ? nullptr : __libc_memalign(align, size);
}
int posix_memalign(void** out, size_t align, size_t size) {
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
    if (heapCallFails(true)) return ENOMEM;
    void* p = __libc_memalign(align, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"
