// The heap trap: C heap calls are counted and can be made to fail, and the program's own
// operator new is not counted twice.
#include "AllocationTrap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace zk::test {
namespace {

// Through a pointer the optimiser cannot see through, so no call below is removed.
void* (*volatile mallocFn)(size_t) = &std::malloc;
char* (*volatile strdupFn)(const char*) = &strdup;
int* kept = nullptr; // escapes, so the operator new below is not optimised away

TEST(HeapTrap, CountsCHeapCallsAndOperatorNewOnce) {
    trap::Counts counts;
    {
        const trap::Watch watch;
        void* p = mallocFn(32);
        char* s = strdupFn("the C library's own allocations count too");
        std::free(s);
        std::free(p);
        kept = new int(1);
        counts = watch.counts();
    }
    delete kept;
    EXPECT_EQ(counts.heapCalls, 4);
    EXPECT_EQ(counts.allocations, 1);
}

TEST(HeapTrap, FailsTheChosenCAllocation) {
    void* first = nullptr;
    void* second = nullptr;
    bool reached = false;
    {
        const trap::FailAt fail(1);
        first = mallocFn(16);
        second = mallocFn(16);
        reached = fail.reached();
    }
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(reached);
    std::free(first);
}

} // namespace
} // namespace zk::test
