// An idle panel's poll: no allocation, no redraw request, however often it runs.
#include "AllocationTrap.h"
#include "LiveUnit.h"
#include "TolvaLitePanel.h"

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
    long allocations = 0;
    {
        const zk::test::trap::Watch watch;
        for (int i = 0; i < 300; ++i)
            redraws += pc->poll();
        allocations = watch.counts().allocations;
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(redraws, 0);
    theme() = saved;
}

TEST_F(LiveUnitTest, APollThatSeesChangesAllocatesNothingEither) {
    const Theme saved = theme();
    const auto pc = makeTolvaLitePanel(live.unit());
    pc->poll();
    bool changed = false;
    long allocations = 0;
    {
        const zk::test::trap::Watch watch;
        live.set(0, 3);
        changed = pc->poll();
        allocations = watch.counts().allocations;
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(allocations, 0);
    theme() = saved;
}

} // namespace
} // namespace zk::ui::test
