// The plug-in's editor through IPlugView on a private Xvfb, served by the test's own run loop
// as a Linux host serves it: other platforms and hosts without a run loop refused; embedded in
// the host's window, its timer and X connection on the host's loop; the host's content scale
// and sizes taken; the grip asking the host for the new size; a knob drag reaching the audio
// side and the host as one gesture, a gesture held when the view goes ended; the plug-in ending
// with its view open; two views at once; and a hundred views made, resized and removed without
// a reference, a handler or memory left behind.
#include "TestEnvironment.h"
#include "TolvaRig.h"
#include "ViewHost.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>

namespace zk::vst3::test {
namespace {

constexpr double kLimit = 10; // seconds; a healthy panel is up long before

// A frame that is no run loop: a host that cannot serve the view.
class LoneFrame : public HostObject<IPlugFrame> {
public:
    tresult resizeView(IPlugView*, ViewRect*) noexcept override { return kResultFalse; }
};

class TolvaView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(zk::test::configHome().empty()); // the panel's settings stay private
        ASSERT_TRUE(server.running()) << server.error();
        setenv("DISPLAY", server.display().c_str(), 1);
        ASSERT_TRUE(rig.ok());
        parent = std::make_unique<ParentWindow>(server.display(), 800, 900);
        ASSERT_TRUE(parent->ok());
        frame.setParent(parent->display(), parent->window());
    }

    IPlugView* make(PlugIn& p) {
        IPlugView* v = p.controller().createView(kEditorViewType);
        EXPECT_NE(v, nullptr);
        return v;
    }
    // Made, framed, attached, and up: a window in the parent, the timer served.
    IPlugView* open(PlugIn& p, ParentWindow& in) {
        IPlugView* v = make(p);
        if (v == nullptr) return nullptr;
        EXPECT_EQ(v->setFrame(&frame), kResultOk);
        EXPECT_EQ(v->attached(in.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        const long ticks = frame.timerTicks();
        EXPECT_TRUE(frame.runUntil(kLimit, [&] {
            return !in.children().empty() && frame.timerTicks() > ticks;
        })) << "no window, or its timer never ran on our loop";
        return v;
    }
    void close(IPlugView* v) {
        EXPECT_EQ(v->removed(), kResultOk);
        EXPECT_EQ(v->setFrame(nullptr), kResultOk);
        EXPECT_EQ(v->release(), 0u);
    }
    // xdotool with the pointer at points of the panel's window: "at x y" become moves.
    void xdo(const std::vector<std::string>& args) {
        std::vector<std::string> command{"xdotool"};
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "at" && i + 2 < args.size()) {
                const std::vector<unsigned long> kids = parent->children();
                ASSERT_FALSE(kids.empty());
                const auto move =
                    zk::test::pointerAt(parent->display(), kids.front(), std::stoi(args[i + 1]),
                                        std::stoi(args[i + 2]));
                command.insert(command.end(), move.begin(), move.end());
                i += 2;
            } else {
                command.push_back(args[i]);
            }
        }
        ASSERT_EQ(zk::test::runQuiet(command, {"DISPLAY=" + server.display()}), 0)
            << "xdotool (scripts/deps.sh test installs it)";
    }

    zk::test::XServer server;
    TolvaRig rig;
    ViewFrame frame;
    std::unique_ptr<ParentWindow> parent;
};

TEST_F(TolvaView, OtherPlatformsAndHostsWithoutARunLoopAreRefused) {
    IPlugView* v = make(*rig.plugIn);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    for (const char* other : {"HWND", "NSView", "X11EmbedWindowIDs", ""})
        EXPECT_EQ(v->isPlatformTypeSupported(other), kResultFalse) << other;
    EXPECT_EQ(v->isPlatformTypeSupported(nullptr), kResultFalse);
    EXPECT_EQ(v->attached(parent->handle(), kPlatformTypeX11EmbedWindowID),
              kResultFalse); // no frame
    LoneFrame lone;
    ASSERT_EQ(v->setFrame(&lone), kResultOk);
    EXPECT_EQ(v->attached(parent->handle(), kPlatformTypeX11EmbedWindowID), kResultFalse);
    ASSERT_EQ(v->setFrame(&frame), kResultOk);
    EXPECT_EQ(lone.heldByPlugIns(), 0);
    EXPECT_EQ(v->attached(parent->handle(), "HWND"), kResultFalse);
    EXPECT_EQ(v->attached(nullptr, kPlatformTypeX11EmbedWindowID), kInvalidArgument);
    EXPECT_TRUE(parent->children().empty());
    EXPECT_EQ(v->removed(), kResultFalse);                                    // never attached
    EXPECT_EQ(rig.plugIn->controller().createView(kEditorViewType), nullptr); // one at a time
    ViewRect none{};
    EXPECT_EQ(v->getSize(nullptr), kInvalidArgument);
    EXPECT_EQ(v->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(v->onSize(&none), kInvalidArgument);
    EXPECT_EQ(v->checkSizeConstraint(nullptr), kInvalidArgument);
    void* scaling = nullptr;
    ASSERT_EQ(v->queryInterface(IPlugViewContentScaleSupport::kIid, &scaling), kResultOk);
    auto* s = static_cast<IPlugViewContentScaleSupport*>(scaling);
    for (const float bad : {0.0f, -1.0f, NAN, INFINITY})
        EXPECT_EQ(s->setContentScaleFactor(bad), kInvalidArgument) << bad;
    s->release();
    EXPECT_EQ(v->setFrame(nullptr), kResultOk);
    EXPECT_EQ(v->release(), 0u);
    EXPECT_EQ(frame.heldByPlugIns(), 0);
    EXPECT_EQ(frame.timers() + frame.eventHandlers(), 0u);
}

TEST_F(TolvaView, EmbedsRunsOnTheHostsLoopResizesAndGoesAHundredTimesWithoutALeak) {
    size_t heldAtTen = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        IPlugView* v = make(*rig.plugIn);
        ASSERT_NE(v, nullptr);
        ViewRect size{};
        ASSERT_EQ(v->getSize(&size), kResultOk); // before attaching, as hosts ask
        EXPECT_GT(size.width(), 0);
        EXPECT_GT(size.height(), 0);
        ASSERT_EQ(v->setFrame(&frame), kResultOk);
        ASSERT_EQ(v->attached(parent->handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        const long ticks = frame.timerTicks();
        ASSERT_TRUE(frame.runUntil(
            kLimit, [&] { return !parent->children().empty() && frame.timerTicks() > ticks; }));
        EXPECT_EQ(frame.timers(), 1u);
        EXPECT_EQ(frame.eventHandlers(), 1u);
        EXPECT_EQ(parent->childSize().width(), size.width());
        EXPECT_EQ(parent->childSize().height(), size.height());
        EXPECT_EQ(v->canResize(), kResultTrue);
        // The host's resize, through the constraint.
        ViewRect wanted{0, 0, size.width() + 40 + round, size.height() + 30};
        ASSERT_EQ(v->checkSizeConstraint(&wanted), kResultTrue);
        EXPECT_EQ(v->onSize(&wanted), kResultTrue);
        ASSERT_TRUE(frame.runUntil(kLimit,
                                   [&] {
                                       return parent->childSize().width() == wanted.width() &&
                                              parent->childSize().height() == wanted.height();
                                   }))
            << parent->childSize().width() << " x " << parent->childSize().height();
        ViewRect now{};
        ASSERT_EQ(v->getSize(&now), kResultOk);
        EXPECT_EQ(now.width(), wanted.width());
        if (round % 25 == 0) {
            // The host's content scale: the view asks for its new size itself.
            void* scaling = nullptr;
            ASSERT_EQ(v->queryInterface(IPlugViewContentScaleSupport::kIid, &scaling), kResultOk);
            auto* s = static_cast<IPlugViewContentScaleSupport*>(scaling);
            const size_t asked = frame.resizeRequests().size();
            EXPECT_EQ(s->setContentScaleFactor(2.0f), kResultTrue);
            ASSERT_GT(frame.resizeRequests().size(), asked);
            ASSERT_EQ(v->getSize(&now), kResultOk);
            EXPECT_EQ(frame.resizeRequests().back().width(), now.width());
            EXPECT_GT(now.width(), wanted.width() * 3 / 2);
            ASSERT_TRUE(
                frame.runUntil(kLimit, [&] { return parent->childSize().width() == now.width(); }));
            EXPECT_EQ(s->setContentScaleFactor(1.0f), kResultTrue);
            s->release();
        }
        ASSERT_EQ(v->removed(), kResultOk);
        EXPECT_TRUE(parent->children().empty());
        EXPECT_EQ(frame.timers(), 0u);
        EXPECT_EQ(frame.eventHandlers(), 0u);
        EXPECT_EQ(v->setFrame(nullptr), kResultOk);
        EXPECT_EQ(frame.heldByPlugIns(), 0);
        ASSERT_EQ(v->release(), 0u);
        if (round == 10) heldAtTen = mallinfo2().uordblks;
    }
    EXPECT_FALSE(frame.overReleased());
    const size_t held = mallinfo2().uordblks;
    RecordProperty("heap_growth_rounds_10_to_100", std::to_string(long(held) - long(heldAtTen)));
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer build's leak check sees every byte; here, the heap in use stays put.
    EXPECT_LT(long(held) - long(heldAtTen), 64 * 1024);
#endif
    RecordProperty("timer_ticks", std::to_string(frame.timerTicks()));
}

// A drag of the HIGH knob, 90 points up (half its travel): the audio side has the value at
// once, the host hears one gesture of normalised values ending at 0.5.
TEST_F(TolvaView, AKnobDragReachesTheAudioSideAndTheHostAsOneGesture) {
    PlugIn& p = *rig.plugIn;
    IPlugView* v = open(p, *parent);
    ASSERT_NE(v, nullptr);
    p.handler().edits.clear();
    xdo({"at", "95", "340", "mousedown", "1", "at", "95", "295", "at", "95", "250", "mouseup",
         "1"});
    const auto& edits = p.handler().edits;
    ASSERT_TRUE(frame.runUntil(kLimit, [&] { return !edits.empty() && edits.back().kind == 'e'; }));
    EXPECT_EQ(edits.front().kind, 'b');
    double last = 0;
    for (size_t i = 1; i + 1 < edits.size(); ++i) {
        EXPECT_EQ(edits[i].kind, 'p');
        EXPECT_GT(edits[i].value, last);
        last = edits[i].value;
    }
    for (const auto& e : edits)
        EXPECT_EQ(e.id, kHigh);
    EXPECT_DOUBLE_EQ(last, 0.5);
    EXPECT_DOUBLE_EQ(p.controller().getParamNormalized(kHigh), 0.5);
    std::string state;
    ASSERT_TRUE(p.saveState(state));
    float high = 0;
    std::memcpy(&high, state.data() + 12 + 8 * 1 + 4, 4); // the second entry's value
    EXPECT_EQ(high, 3.0f);
    close(v);
}

TEST_F(TolvaView, AGestureHeldWhenTheViewGoesIsEnded) {
    PlugIn& p = *rig.plugIn;
    IPlugView* v = open(p, *parent);
    ASSERT_NE(v, nullptr);
    p.handler().edits.clear();
    xdo({"at", "95", "340", "mousedown", "1", "at", "95", "300"});
    const auto& edits = p.handler().edits;
    ASSERT_TRUE(frame.runUntil(kLimit, [&] { return edits.size() >= 2; }));
    EXPECT_EQ(edits.front().kind, 'b');
    close(v);
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back().kind, 'e');
    EXPECT_EQ(edits.back().id, kHigh);
    xdo({"mouseup", "1"});
}

// The grip dragged 38 pixels right (scale 1.2): the view asks the host, through the frame, for
// the size it took.
TEST_F(TolvaView, TheGripAsksTheHostForTheNewSize) {
    IPlugView* v = open(*rig.plugIn, *parent);
    ASSERT_NE(v, nullptr);
    xdo({"at", "185", "685", "mousedown", "1", "at", "204", "685", "at", "223", "685", "mouseup",
         "1"});
    ASSERT_TRUE(frame.runUntil(kLimit, [&] {
        return !frame.resizeRequests().empty() && frame.resizeRequests().back().width() == 228;
    }));
    EXPECT_EQ(frame.resizeRequests().back().height(), 828);
    ASSERT_TRUE(frame.runUntil(kLimit, [&] { return parent->childSize().width() == 228; }));
    EXPECT_EQ(parent->childSize().height(), 828);
    close(v);
}

// A host that ends the plug-in while its view is attached: the panel goes with the plug-in,
// the view answers every later call cleanly, and the plug-in is freed with the view's release.
TEST_F(TolvaView, ThePlugInEndingWithItsViewOpenTakesThePanelDown) {
    IPlugView* v = open(*rig.plugIn, *parent);
    ASSERT_NE(v, nullptr);
    rig.plugIn.reset(); // terminate and every reference the host held
    EXPECT_TRUE(parent->children().empty());
    EXPECT_EQ(frame.timers() + frame.eventHandlers(), 0u);
    ViewRect size{};
    EXPECT_EQ(v->getSize(&size), kResultFalse);
    EXPECT_EQ(v->removed(), kResultFalse);
    EXPECT_EQ(v->attached(parent->handle(), kPlatformTypeX11EmbedWindowID), kResultFalse);
    frame.runFor(0.1);
    EXPECT_EQ(v->setFrame(nullptr), kResultOk);
    EXPECT_EQ(v->release(), 0u);
    EXPECT_EQ(frame.heldByPlugIns(), 0);
    EXPECT_FALSE(rig.host.overReleased());
}

// Two instances' views at once on one host loop: each served; the second goes on after the
// first goes.
TEST_F(TolvaView, TwoViewsAtOnceAreEachServed) {
    std::string error;
    std::unique_ptr<PlugIn> second = rig.make(1, error);
    ASSERT_NE(second, nullptr) << error;
    ParentWindow other(server.display(), 400, 900);
    IPlugView* a = open(*rig.plugIn, *parent);
    IPlugView* b = open(*second, other);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(frame.timers(), 2u);
    EXPECT_GE(frame.eventHandlers(), 1u);
    close(a);
    EXPECT_EQ(frame.timers(), 1u);
    EXPECT_EQ(frame.eventHandlers(), 1u); // the second's connection is watched still
    const long ticks = frame.timerTicks();
    EXPECT_TRUE(frame.runUntil(kLimit, [&] { return frame.timerTicks() > ticks + 2; }));
    EXPECT_FALSE(other.children().empty());
    close(b);
    EXPECT_EQ(frame.timers() + frame.eventHandlers(), 0u);
}

} // namespace
} // namespace zk::vst3::test
