// The test host's run loop, which plug-in views are served by: timers at their interval and
// readable descriptors, each handler held from register to unregister, one that unregisters
// itself from its own call never called again. (zam-plugins' editors use only a timer; ours
// waits on its X connection too.)
#include "ViewHost.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

namespace zk::vst3::test {
namespace {

// A handler of both kinds that counts its calls and may unregister itself on the n-th.
struct Handler : HostObject<Linux::ITimerHandler, Linux::IEventHandler> {
    ViewFrame* loop = nullptr;
    int fd = -1;
    int ticks = 0, reads = 0, stopAfter = -1;
    void onTimer() noexcept override {
        if (++ticks == stopAfter) loop->unregisterTimer(this);
    }
    void onFDIsSet(Linux::FileDescriptor f) noexcept override {
        uint64_t value = 0;
        EXPECT_EQ(::read(f, &value, sizeof value), ssize_t(sizeof value));
        if (++reads == stopAfter) loop->unregisterEventHandler(this);
    }
};

TEST(Vst3HostRunLoop, ServesTimersAndDescriptorsUntilUnregistered) {
    ViewFrame loop;
    Handler timer, reader;
    timer.loop = reader.loop = &loop;
    timer.stopAfter = 3;
    reader.stopAfter = 2;
    reader.fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(reader.fd, 0);

    EXPECT_EQ(loop.registerTimer(&timer, 5), kResultTrue);
    EXPECT_EQ(loop.registerEventHandler(&reader, reader.fd), kResultTrue);
    EXPECT_EQ(loop.registerTimer(nullptr, 5), kInvalidArgument);
    EXPECT_EQ(loop.registerTimer(&timer, 0), kInvalidArgument);
    EXPECT_EQ(timer.heldByPlugIns(), 1);
    EXPECT_EQ(reader.heldByPlugIns(), 1);

    loop.runFor(0.05);
    EXPECT_EQ(reader.reads, 0); // nothing to read yet
    const uint64_t one = 1;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(::write(reader.fd, &one, sizeof one), ssize_t(sizeof one));
        ASSERT_TRUE(
            loop.runUntil(10, [&] { return reader.reads > i || loop.eventHandlers() == 0; }));
    }
    ASSERT_TRUE(loop.runUntil(10, [&] { return loop.timers() == 0; }));
    loop.runFor(0.05);
    EXPECT_EQ(timer.ticks, 3);
    EXPECT_EQ(reader.reads, 2); // its third write came after it left
    EXPECT_EQ(timer.heldByPlugIns(), 0);
    EXPECT_EQ(reader.heldByPlugIns(), 0);
    EXPECT_EQ(loop.unregisterTimer(&timer), kInvalidArgument);
    ::close(reader.fd);
}

} // namespace
} // namespace zk::vst3::test
