// Traps for the real-time path and for failure paths, per thread: count the allocations and
// mutex locks a piece of code makes, or make one chosen allocation fail. A test program that
// links zk_test_alloc_trap has every operator new routed through here; one that links
// zk_test_lock_trap has every pthread_mutex_lock counted as well, and one that links
// zk_test_heap_trap every C heap call (else those counts stay 0).
#pragma once

namespace zk::test::trap {

struct Counts {
    long allocations = 0; // operator new of this program
    long locks = 0;
    // malloc, calloc, realloc, free and the aligned forms, from anywhere in the process: a
    // plug-in whose C++ runtime is linked in keeps its operator new to itself, but its heap
    // still comes from the C library. The program's own operator new and delete are not
    // counted twice.
    long heapCalls = 0;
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
// new throws std::bad_alloc, the nothrow forms return null. With the heap trap linked, C heap
// allocations (malloc, calloc, realloc, the aligned forms) are numbered with them and fail by
// returning null.
class FailAt {
public:
    explicit FailAt(long n);
    ~FailAt();
    FailAt(const FailAt&) = delete;
    FailAt& operator=(const FailAt&) = delete;
    bool reached() const; // the chosen allocation happened (and failed)
};

namespace detail {
// Counts one lock when a Watch of this thread is counting (LockTrap.cpp).
void countLock() noexcept;
// Counts one C heap call (HeapTrap.cpp); true when it is an allocation that FailAt fails.
bool heapCallFails(bool allocates) noexcept;
} // namespace detail

} // namespace zk::test::trap
