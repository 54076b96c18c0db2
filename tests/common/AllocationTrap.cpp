// Every operator new and delete of the program that links this passes through here.
#include "AllocationTrap.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace zk::test::trap {
namespace {

thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long locks = 0;
thread_local long mallocs = 0;
thread_local long failAt = -1; // allocation number to fail, or -1
thread_local long seen = 0;    // allocations since FailAt was armed
thread_local bool failed = false;

} // namespace

Watch::Watch() {
    allocations = locks = mallocs = 0;
    counting = true;
}
Watch::~Watch() {
    counting = false;
}
Counts Watch::counts() const {
    return Counts{allocations, locks, mallocs};
}

FailAt::FailAt(long n) {
    seen = 0;
    failed = false;
    failAt = n;
}
FailAt::~FailAt() {
    failAt = -1;
}
bool FailAt::reached() const {
    return failed;
}

void detail::countLock() noexcept {
    if (counting) ++locks;
}
void detail::countMalloc() noexcept {
    if (counting) ++mallocs;
}

namespace {

void* allocate(std::size_t size, std::size_t align) noexcept {
    if (counting) ++allocations;
    if (failAt >= 0 && seen++ == failAt) {
        failed = true;
        return nullptr;
    }
    if (size == 0) size = 1;
    return align > alignof(std::max_align_t)
               ? std::aligned_alloc(align, (size + align - 1) / align * align)
               : std::malloc(size);
}

} // namespace
} // namespace zk::test::trap

using zk::test::trap::allocate;

void* operator new(std::size_t n) {
    if (void* p = allocate(n, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = allocate(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
