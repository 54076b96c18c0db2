// Traps for the real-time path and for failure paths, per thread: count the allocations and
// mutex locks a piece of code makes, or make one chosen allocation fail. A test program that
// links zk_test_alloc_trap has every operator new routed through here; one that links
// zk_test_lock_trap has every pthread_mutex_lock counted as well, and one that links
// zk_test_malloc_trap every call into the C allocator (else those counts stay 0).
#pragma once

namespace zk::test::trap {

struct Counts {
    long allocations = 0; // operator new
    long locks = 0;
    long mallocs = 0; // malloc, calloc, realloc and the aligned forms, operator new's own included
};

// Counts what this thread allocates and locks while the watch lives.
class Watch {
public:
    Watch();
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    Counts counts() const;
};

// Makes allocation number `n` (0 = the next one) of this thread fail while it lives: operator
// new throws std::bad_alloc, the nothrow forms return null.
class FailAt {
public:
    explicit FailAt(long n);
    ~FailAt();
    FailAt(const FailAt&) = delete;
    FailAt& operator=(const FailAt&) = delete;
    bool reached() const; // the chosen allocation happened (and failed)
};

namespace detail {
// Count one lock (LockTrap.cpp) or one call into the C allocator (MallocTrap.cpp) when a
// Watch of this thread is counting.
void countLock() noexcept;
void countMalloc() noexcept;
} // namespace detail

} // namespace zk::test::trap
