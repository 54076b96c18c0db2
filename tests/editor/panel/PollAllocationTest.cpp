// An idle panel's poll: no allocation, no redraw request, however often it runs.
#include "LiveUnit.h"
#include "TolvaLitePanel.h"

#include <atomic>
#include <cstdlib>
#include <new>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> gTrap{false};
std::atomic<int> gTrapped{0};

void* counted(std::size_t size, std::size_t align) {
    if (gTrap.load(std::memory_order_relaxed)) gTrapped.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    return align > alignof(std::max_align_t)
               ? std::aligned_alloc(align, (size + align - 1) / align * align)
               : std::malloc(size);
}
} // namespace

// Every global allocation of this program passes through here, so a test can arm the trap.
void* operator new(std::size_t n) {
    if (void* p = counted(n, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return counted(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return counted(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = counted(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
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

namespace zk::ui::test {
namespace {

TEST_F(LiveUnitTest, IdlePanelPolledThreeHundredTimesAllocatesNothingAndAsksNoRedraw) {
    live.initialize();
    live.render(); // it played once, then stopped
    const Theme saved = theme();
    const auto pc = makeTolvaLitePanel(live.unit());
    pc->poll(); // the view's first poll after construction
    // The lamp goes out 0.6 s after the last block; an idle panel has long passed that.
    pc->lastRenderTime -= 1;
    pc->poll();
    ASSERT_FALSE(pc->processing);

    int redraws = 0;
    gTrapped = 0;
    gTrap = true;
    for (int i = 0; i < 300; ++i)
        redraws += pc->poll();
    gTrap = false;
    EXPECT_EQ(gTrapped.load(), 0);
    EXPECT_EQ(redraws, 0);
    theme() = saved;
}

TEST_F(LiveUnitTest, APollThatSeesChangesAllocatesNothingEither) {
    const Theme saved = theme();
    const auto pc = makeTolvaLitePanel(live.unit());
    pc->poll();
    gTrapped = 0;
    gTrap = true;
    live.set(0, 3);
    const bool changed = pc->poll();
    gTrap = false;
    EXPECT_TRUE(changed);
    EXPECT_EQ(gTrapped.load(), 0);
    theme() = saved;
}

} // namespace
} // namespace zk::ui::test
