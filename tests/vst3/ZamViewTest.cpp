// The test host's view side on a third-party editor (zam-plugins' OpenGL panels): the view
// embedded in an X window of a private Xvfb, its timer served by the test's own run loop, the
// content scale offered, a host resize, and the view removed, three times over, with every
// handler and reference given back each time.
#include "ViewHost.h"
#include "XServer.h"
#include "ZamRig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zk::vst3::test {
namespace {

constexpr double kLimit = 10; // seconds; a healthy editor is up long before

TEST(ZamView, EmbedsRunsOnTheHostLoopResizesAndGoesCleanly) {
    zk::test::XServer x;
    ASSERT_TRUE(x.running()) << x.error();
    setenv("DISPLAY", x.display().c_str(), 1); // where the plug-in opens its own connection
    ZamRig rig("ZamCompX2");
    ASSERT_TRUE(rig.ok());
    ViewFrame frame;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ParentWindow parent(x.display(), 800, 600);
        ASSERT_TRUE(parent.ok());
        frame.setParent(parent.display(), parent.window());
        IPlugView* view = rig.plugIn->controller().createView(kEditorViewType);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_NE(view->isPlatformTypeSupported("HWND"), kResultTrue);
        EXPECT_NE(view->attached(parent.handle(), "HWND"), kResultOk);
        EXPECT_TRUE(parent.children().empty());

        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        const long ticksBefore = frame.timerTicks();
        ASSERT_TRUE(frame.runUntil(kLimit, [&] {
            return !parent.children().empty() && frame.timerTicks() >= ticksBefore + 3;
        })) << "no child window, or its timer never ran on our loop";
        EXPECT_GE(frame.timers() + frame.eventHandlers(), 1u);
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_GT(size.width(), 0);
        EXPECT_GT(size.height(), 0);
        EXPECT_EQ(parent.childSize().width(), size.width());
        EXPECT_EQ(parent.childSize().height(), size.height());

        // The content scale, where the view takes it; any size it then asks for is given.
        void* scaling = nullptr;
        if (view->queryInterface(IPlugViewContentScaleSupport::kIid, &scaling) == kResultOk) {
            const tresult r =
                static_cast<IPlugViewContentScaleSupport*>(scaling)->setContentScaleFactor(2.0f);
            EXPECT_TRUE(r == kResultTrue || r == kResultFalse);
            static_cast<IPlugViewContentScaleSupport*>(scaling)->release();
            frame.runFor(0.1);
            ASSERT_EQ(view->getSize(&size), kResultOk);
            EXPECT_EQ(parent.childSize().width(), size.width());
            EXPECT_EQ(parent.childSize().height(), size.height());
        }
        // A host resize goes through the size constraint first.
        ViewRect wanted{0, 0, size.width() + 40, size.height() + 30};
        if (view->canResize() == kResultTrue) {
            ASSERT_EQ(view->checkSizeConstraint(&wanted), kResultTrue);
            EXPECT_EQ(view->onSize(&wanted), kResultTrue);
            frame.runFor(0.1);
            EXPECT_EQ(parent.childSize().width(), wanted.width());
        }

        ASSERT_EQ(view->removed(), kResultOk);
        EXPECT_TRUE(parent.children().empty());
        EXPECT_EQ(frame.timers(), 0u);
        EXPECT_EQ(frame.eventHandlers(), 0u);
        view->setFrame(nullptr);
        EXPECT_EQ(frame.heldByPlugIns(), 0);
        EXPECT_EQ(view->release(), 0u);
    }
    EXPECT_FALSE(frame.overReleased());
    RecordProperty("timer_ticks", std::to_string(frame.timerTicks()));
}

} // namespace
} // namespace zk::vst3::test
