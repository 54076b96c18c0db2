// The main queue: FIFO order, work queued while draining, queuing from other threads.
#include "zkplatform/Dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Collects values in the order the work ran. Only record takes the mutex; the tests read seen
// directly, once the drains that filled it have returned.
struct Log {
    std::mutex mutex;
    std::vector<int> seen;
};

// Context for one record call. The queue holds just its address, so the Item and its Log must
// outlive the drain that runs the work.
struct Item {
    Log* log;
    int value;
};

void record(void* context) {
    auto* item = static_cast<Item*>(context);
    std::lock_guard lock(item->log->mutex);
    item->log->seen.push_back(item->value);
}

class MainQueue : public ::testing::Test {
protected:
    // Several tests compare exact drain counts, so a single leftover item would make them fail.
    void SetUp() override { ZKMainQueueDrainFor(1.0); } // nothing left over from other tests
};

TEST_F(MainQueue, RunsInOrderOnlyWhenDrained) {
    Log log;
    Item items[] = {{&log, 1}, {&log, 2}, {&log, 3}};
    for (auto& item : items)
        dispatch_async_f(dispatch_get_main_queue(), &item, record);
    EXPECT_TRUE(log.seen.empty());
    EXPECT_EQ(ZKMainQueueDrain(), 3u);
    EXPECT_EQ(log.seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ZKMainQueueDrain(), 0u);
}

TEST_F(MainQueue, WorkQueuedWhileDrainingWaitsForTheNextDrain) {
    // Static because the captureless lambdas below are passed as plain function pointers and
    // cannot capture locals. Statics survive a repeated run in the same process, hence the clear.
    static Log log;
    log.seen.clear();
    static Item second{&log, 2};
    static Item first{&log, 1};
    dispatch_async_f(dispatch_get_main_queue(), &first, [](void* context) {
        record(context);
        dispatch_async_f(dispatch_get_main_queue(), &second, record);
    });
    // Only first runs here, since second is queued during this drain: seen is {1} now and {1, 2}
    // after the next one.
    EXPECT_EQ(ZKMainQueueDrain(), 1u);
    EXPECT_EQ(log.seen, (std::vector<int>{1}));
    EXPECT_EQ(ZKMainQueueDrain(), 1u);
    EXPECT_EQ(log.seen, (std::vector<int>{1, 2}));

    // DrainFor keeps going until the chain ends.
    dispatch_async_f(dispatch_get_main_queue(), &first, [](void* context) {
        record(context);
        dispatch_async_f(dispatch_get_main_queue(), &second, record);
    });
    EXPECT_EQ(ZKMainQueueDrainFor(5.0), 2u);
}

TEST_F(MainQueue, QueuingFromManyThreadsKeepsEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    Log log;
    // Sized up front and never grown, because the queue holds addresses of its elements. Thread t
    // writes only slots t * 500 to t * 500 + 499, so the producers need no lock for the vector.
    std::vector<Item> items(kThreads * kPerThread);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kPerThread; ++k) {
                auto& item = items[static_cast<size_t>(t * kPerThread + k)];
                // The value encodes producer and position: item 7 of thread 2 gets 2 * 500 + 7 =
                // 1007, and 1007 / 500 gives back 2.
                item = {&log, t * kPerThread + k};
                dispatch_async_f(dispatch_get_main_queue(), &item, record);
            }
        });
    // Drain concurrently with the producers, as a host's main loop does.
    unsigned long ran = 0;
    while (ran < static_cast<unsigned long>(kThreads * kPerThread))
        ran += ZKMainQueueDrain();
    for (auto& t : threads)
        t.join();
    // The loop has already counted 2000, so this drain adds to the total only if something was
    // queued twice, and the assert then fails.
    ran += ZKMainQueueDrain();
    ASSERT_EQ(ran, static_cast<unsigned long>(kThreads * kPerThread));
    std::vector<int> last(kThreads, -1);
    // Order is checked per producer, as values of different threads may interleave. Starting at -1
    // lets value 0 pass the strict comparison, which also rejects duplicates.
    for (int v : log.seen) {
        const int t = v / kPerThread;
        EXPECT_GT(v, last[static_cast<size_t>(t)]);
        last[static_cast<size_t>(t)] = v;
    }
}

// A preallocated item: posts coalesce until the drain runs it, a post during its own work queues
// it again, and disposing drops a pending post (also from inside the work itself).
struct Counter {
    int runs = 0;
    // Filled in after creation, since ZKMainQueueItemCreate needs the Counter's address first.
    ZKMainQueueItemRef self = nullptr;
    bool postAgain = false;
    bool disposeInside = false;
    static void work(void* context) {
        auto& c = *static_cast<Counter*>(context);
        ++c.runs;
        // Cleared before posting, so the item queues itself once and not on every later run.
        if (c.postAgain) {
            c.postAgain = false;
            ZKMainQueueItemPost(c.self);
        }
        if (c.disposeInside) ZKMainQueueItemDispose(c.self);
    }
};

TEST_F(MainQueue, PostedItemsCoalesceRunInPostingOrderAndCanBeDropped) {
    Log log;
    Item plain{&log, 0};
    Counter a, b;
    a.self = ZKMainQueueItemCreate(&Counter::work, &a);
    b.self = ZKMainQueueItemCreate(&Counter::work, &b);
    ASSERT_NE(a.self, nullptr);
    EXPECT_EQ(ZKMainQueueItemCreate(nullptr, &a), nullptr);

    // Three posts before a drain leave one pending run of a, so the drain counts 3 pieces of work
    // and not 5.
    for (int k = 0; k < 3; ++k)
        ZKMainQueueItemPost(a.self);
    ZKMainQueueItemPost(b.self);
    dispatch_async_f(dispatch_get_main_queue(), &plain, record);
    EXPECT_EQ(ZKMainQueueDrain(), 3u) << "the plain work, then a once, then b";
    EXPECT_EQ(a.runs, 1);
    EXPECT_EQ(b.runs, 1);

    a.postAgain = true;
    ZKMainQueueItemPost(a.self);
    EXPECT_EQ(ZKMainQueueDrain(), 1u);
    EXPECT_EQ(ZKMainQueueDrain(), 1u) << "posted again from its own work: the next drain";
    EXPECT_EQ(a.runs, 3);

    ZKMainQueueItemPost(b.self);
    ZKMainQueueItemDispose(b.self); // pending: dropped, freed by the drain
    EXPECT_EQ(ZKMainQueueDrain(), 0u);
    EXPECT_EQ(b.runs, 1);

    a.disposeInside = true;
    ZKMainQueueItemPost(a.self);
    EXPECT_EQ(ZKMainQueueDrain(), 1u);
    EXPECT_EQ(a.runs, 4);
    EXPECT_EQ(ZKMainQueueDrain(), 0u); // ASan: the item was freed exactly once
}

TEST_F(MainQueue, ItemsPostedFromManyThreadsAllRun) {
    constexpr int kThreads = 4;
    std::vector<Counter> counters(kThreads);
    for (auto& c : counters)
        c.self = ZKMainQueueItemCreate(&Counter::work, &c);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 2000; ++k)
                ZKMainQueueItemPost(counters[static_cast<size_t>(t)].self);
        });
    // Drains while the threads still post, until each item has run once. How many posts coalesce
    // depends on timing, hence the range of 1 to 2000 runs checked below.
    while (
        std::any_of(counters.begin(), counters.end(), [](const Counter& c) { return c.runs == 0; }))
        ZKMainQueueDrain();
    for (auto& t : threads)
        t.join();
    ZKMainQueueDrain();
    for (auto& c : counters) {
        EXPECT_GE(c.runs, 1);
        EXPECT_LE(c.runs, 2000);
        ZKMainQueueItemDispose(c.self);
    }
}

// Disposing from another thread while the item's work runs waits for that work to end, so the
// caller may free what the work uses as soon as the call returns.
struct SlowWork {
    // Handshake between the draining and the disposing thread: work sets started, the other thread
    // answers with disposing, and work sets finished as its last step.
    std::atomic<bool> started{false}, disposing{false}, finished{false};
    static void work(void* context) {
        auto& w = *static_cast<SlowWork*>(context);
        w.started = true;
        while (!w.disposing)
            std::this_thread::yield();
        // Gives the other thread time to get into ZKMainQueueItemDispose before finished becomes
        // true.
        for (int k = 0; k < 1000; ++k)
            std::this_thread::yield();
        w.finished = true;
    }
};

TEST_F(MainQueue, DisposingWhileTheWorkRunsWaitsForIt) {
    SlowWork w;
    ZKMainQueueItemRef item = ZKMainQueueItemCreate(&SlowWork::work, &w);
    ZKMainQueueItemPost(item);
    bool finishedWhenDisposed = false;
    std::thread other([&] {
        // Waiting for started ensures that the item is running; a pending one would be dropped
        // instead.
        while (!w.started)
            std::this_thread::yield();
        // Must be set before the dispose call: the work spins until it sees this flag, so a
        // dispose that waits for the work would never return.
        w.disposing = true;
        ZKMainQueueItemDispose(item);
        finishedWhenDisposed = w.finished;
    });
    EXPECT_EQ(ZKMainQueueDrain(), 1u);
    // The join has to come before finishedWhenDisposed is read, because it is a plain bool written
    // by the other thread.
    other.join();
    EXPECT_TRUE(finishedWhenDisposed);
    EXPECT_EQ(ZKMainQueueDrain(), 0u);
}

TEST_F(MainQueue, NullQueueOrWorkIsIgnored) {
    Log log;
    Item item{&log, 1};
    dispatch_async_f(nullptr, &item, record);
    dispatch_async_f(dispatch_get_main_queue(), &item, nullptr);
    EXPECT_EQ(ZKMainQueueDrain(), 0u);
}

} // namespace
