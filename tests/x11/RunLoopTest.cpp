// The runtime's main loop: timers, descriptor sources, the main queue waking it from another
// thread, and stopping (also before it runs). Waits are bounded by generous limits that only
// matter when something is broken; nothing here measures time.
#include <zkplatform/Dispatch.h>
#include <zkplatform/RunLoop.h>

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

namespace {

constexpr double kLimit = 10; // seconds; a healthy loop returns long before

struct Counter {
    int fired = 0;
    int stopAt = 1;
    ZKRunLoopTimerRef self = nullptr;
};

void countAndMaybeStop(void* context) {
    auto* c = static_cast<Counter*>(context);
    if (++c->fired == c->stopAt) ZKRunLoopStop();
}

TEST(RunLoop, TimersRepeatUntilRemoved) {
    Counter counter{0, 3};
    ZKRunLoopTimerRef timer = ZKRunLoopAddTimer(0.001, countAndMaybeStop, &counter);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(ZKRunLoopTimerCount(), 1u);
    EXPECT_EQ(ZKRunLoopRun(kLimit), kZKRunLoopStopped);
    EXPECT_EQ(counter.fired, 3);
    ZKRunLoopRemoveTimer(timer);
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
    EXPECT_EQ(ZKRunLoopRun(0.01), kZKRunLoopTimedOut);
    EXPECT_EQ(counter.fired, 3); // removed: never called again

    EXPECT_EQ(ZKRunLoopAddTimer(0, countAndMaybeStop, &counter), nullptr);
    EXPECT_EQ(ZKRunLoopAddTimer(-1, countAndMaybeStop, &counter), nullptr);
    EXPECT_EQ(ZKRunLoopAddTimer(0.1, nullptr, &counter), nullptr);
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
}

void removeSelf(void* context) {
    auto* c = static_cast<Counter*>(context);
    ++c->fired;
    ZKRunLoopRemoveTimer(c->self); // from inside its own tick
    ZKRunLoopStop();
}

TEST(RunLoop, ATimerMayRemoveItselfFromItsTick) {
    Counter counter;
    counter.self = ZKRunLoopAddTimer(0.001, removeSelf, &counter);
    EXPECT_EQ(ZKRunLoopRun(kLimit), kZKRunLoopStopped);
    EXPECT_EQ(counter.fired, 1);
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
}

struct Readable {
    int fd;
    int dispatched = 0;
    bool pending = false; // what prepare reports
    int prepared = 0;
};

Boolean prepareReadable(void* context) {
    auto* r = static_cast<Readable*>(context);
    ++r->prepared;
    return r->pending;
}

void dispatchReadable(void* context) {
    auto* r = static_cast<Readable*>(context);
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t got = read(r->fd, &value, sizeof value);
    r->pending = false;
    ++r->dispatched;
    ZKRunLoopStop();
}

TEST(RunLoop, SourcesRunWhenReadableOrWhenPrepareHoldsWork) {
    Readable r{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
    ZKRunLoopSourceRef source = ZKRunLoopAddSource(r.fd, prepareReadable, dispatchReadable, &r);
    ASSERT_NE(source, nullptr);

    std::thread writer([fd = r.fd] {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = write(fd, &one, sizeof one);
    });
    EXPECT_EQ(ZKRunLoopRun(kLimit), kZKRunLoopStopped);
    writer.join();
    EXPECT_EQ(r.dispatched, 1);
    EXPECT_GE(r.prepared, 1);

    r.pending = true; // work a library already read: the loop must not sleep on the descriptor
    EXPECT_EQ(ZKRunLoopRun(kLimit), kZKRunLoopStopped);
    EXPECT_EQ(r.dispatched, 2);

    ZKRunLoopRemoveSource(source);
    EXPECT_EQ(ZKRunLoopRun(0.01), kZKRunLoopTimedOut);
    EXPECT_EQ(r.dispatched, 2);
    EXPECT_EQ(ZKRunLoopAddSource(-1, nullptr, dispatchReadable, &r), nullptr);
    close(r.fd);
}

void stopFromQueue(void* context) {
    *static_cast<bool*>(context) = true;
    ZKRunLoopStop();
}

TEST(RunLoop, WorkQueuedFromAnotherThreadWakesIt) {
    bool ran = false;
    std::thread producer([&ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the loop wait first
        dispatch_async_f(dispatch_get_main_queue(), &ran, stopFromQueue);
    });
    EXPECT_EQ(ZKRunLoopRun(-1), kZKRunLoopStopped); // no limit: only the wake can end it
    producer.join();
    EXPECT_TRUE(ran);
}

void runNested(void* context) {
    *static_cast<SInt32*>(context) = ZKRunLoopRun(1);
    ZKRunLoopStop();
}

TEST(RunLoop, AStopBeforeTheRunIsKeptAndNestingIsRefused) {
    ZKRunLoopStop(); // as a signal handler would, before the host starts its loop
    EXPECT_EQ(ZKRunLoopRun(-1), kZKRunLoopStopped);
    EXPECT_EQ(ZKRunLoopRun(0.01), kZKRunLoopTimedOut); // consumed by that run

    SInt32 nested = 0;
    dispatch_async_f(dispatch_get_main_queue(), &nested, runNested);
    EXPECT_EQ(ZKRunLoopRun(kLimit), kZKRunLoopStopped);
    EXPECT_EQ(nested, kZKRunLoopBusy);
}

} // namespace
