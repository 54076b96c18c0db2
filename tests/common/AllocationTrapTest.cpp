// The traps themselves: a test that finds no allocation or lock is only as good as a trap that
// sees them.
#include "AllocationTrap.h"

#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <vector>

namespace zk::test {
namespace {

std::vector<int>* kept = nullptr; // escapes, so no allocation below is optimised away

TEST(AllocationTrap, CountsThisThreadsAllocationsAndLocks) {
    std::mutex mutex;
    trap::Counts counts;
    {
        const trap::Watch watch;
        kept = new std::vector<int>(64); // the vector and its buffer
        { const std::lock_guard lock(mutex); }
        counts = watch.counts();
    }
    delete kept;
    EXPECT_EQ(counts.allocations, 2);
    EXPECT_EQ(counts.locks, 1);
}

TEST(AllocationTrap, FailsTheChosenAllocationOnly) {
    bool threw = false;
    bool reached = false;
    {
        const trap::FailAt fail(1);
        kept = new std::vector<int>(); // allocation 0; an empty vector holds no buffer
        try {
            kept->resize(8); // allocation 1
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        reached = fail.reached();
        kept->resize(16); // allocation 2 passes
    }
    delete kept;
    EXPECT_TRUE(threw);
    EXPECT_TRUE(reached);
}

} // namespace
} // namespace zk::test
