// The panel as an LV2 UI in a host of our own making, on a private X server: embedded in the
// host's window and driven by its idle calls; a drag reaching the host as touch, port writes,
// release; port events moving the knobs and the needle and lighting the lamp, never written
// back; the grip asking the host for the new size; and hosts that lack what the panel needs.
#include "FakeUiHost.h"
#include "PanelUi.h"
#include "TestEnvironment.h"
#include "Uris.h"
#include "Wait.h"
#include "X11PanelView.h"
#include "XServer.h"

#include <zkplatform/RunLoop.h>

#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace zk::lv2::test {
namespace {

constexpr double kLimit = 20; // seconds; only a broken panel comes near it

class PanelInHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        setenv("DISPLAY", server.display().c_str(), 1);
        dpy = XOpenDisplay(server.display().c_str());
        ASSERT_NE(dpy, nullptr);
        parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 400, 900, 0, 0, 0);
        XMapWindow(dpy, parent);
        XSync(dpy, False);
    }
    void TearDown() override {
        ui.close();
        if (dpy != nullptr) XCloseDisplay(dpy);
    }

    // Calls the UI's idle function until `done` (or the limit).
    template <typename F> bool idleUntil(F done) {
        return zk::test::waitUntil(kLimit, done, [this] {
            EXPECT_EQ(ui.idle(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    }
    // The handle is the PanelUi.
    PanelUi& panel() { return *static_cast<PanelUi*>(ui.handle); }
    ui::PanelController& controller() { return panel().view().controller(); }
    Window panelWindow() const {
        return static_cast<Window>(reinterpret_cast<uintptr_t>(ui.widget));
    }
    // Kills the X server under the open UI; true once the UI's idle says it has closed.
    bool killTheServer() {
        // The host's window outlives the host's own connection, which must be gone before the
        // server dies (its default handler would end this process).
        XSetCloseDownMode(dpy, RetainPermanent);
        XCloseDisplay(dpy);
        dpy = nullptr;
        server.kill();
        int closed = 0;
        return zk::test::waitUntil(
            kLimit, [&] { return closed == 1; },
            [&] {
                closed = ui.idle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            });
    }
    // Opens the UI and waits for its first picture.
    void openShown(UiOffer offer = {}) {
        ASSERT_NE(ui.open(parent, offer), nullptr) << ui.host.messages.size();
        ASSERT_TRUE(idleUntil([&] { return panel().view().drawCount() >= 1; }));
    }
    // xdotool with the pointer at panel points: "at x y" steps become mousemove commands.
    std::string xdo(const std::vector<std::string>& args) {
        const int code = zk::test::runQuiet(zk::test::xdotoolAt(dpy, panelWindow(), args),
                                            {"DISPLAY=" + server.display()});
        return code == 0 ? "" : "xdotool failed (" + std::to_string(code) + ")";
    }

    zk::test::XServer server;
    Display* dpy = nullptr;
    Window parent = 0;
    FakeUiHost ui;
};

TEST_F(PanelInHost, EmbedsInTheParentAndTellsItsSize) {
    openShown();
    const Window w = panelWindow();
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_NE(XQueryTree(dpy, w, &root, &up, &children, &count), 0);
    if (children != nullptr) XFree(children);
    EXPECT_EQ(up, parent);
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, w, &a);
    EXPECT_EQ(a.width, 190);
    EXPECT_EQ(a.height, 690);
    EXPECT_EQ(ui.calls, (std::vector<UiCall>{{UiCall::Resize, 0, 0, 190, 690}}));
    // The host's idle calls drive it: nothing of it is on the runtime's own loop.
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
    EXPECT_TRUE(ui.host.messages.empty());
}

TEST_F(PanelInHost, ADragIsTouchThenPortWritesThenRelease) {
    for (const bool touch : {true, false}) {
        SCOPED_TRACE(touch ? "with ui:touch" : "without ui:touch");
        openShown({.touch = touch});
        ui.calls.clear();
        // HIGH dragged 90 points up: half its travel, 3.
        ASSERT_EQ(xdo({"at", "95", "340", "mousedown", "1", "at", "95", "295", "at", "95", "250",
                       "mouseup", "1"}),
                  "");
        // Done when the release came (with ui:touch) or the last write did (without).
        ASSERT_TRUE(idleUntil([&] {
            return !ui.calls.empty() &&
                   (touch ? ui.calls.back().kind == UiCall::Release
                          : ui.calls.back() == UiCall{UiCall::Write, kPortHigh, 3.0f});
        })) << ::testing::PrintToString(ui.calls);
        std::vector<UiCall> writes = ui.calls;
        if (touch) {
            EXPECT_EQ(ui.calls.front(), (UiCall{UiCall::Touch, kPortHigh}));
            EXPECT_EQ(ui.calls.back(), (UiCall{UiCall::Release, kPortHigh}));
            writes = {ui.calls.begin() + 1, ui.calls.end() - 1};
        }
        ASSERT_GE(writes.size(), 2u);
        float last = 0;
        for (const UiCall& c : writes) {
            EXPECT_EQ(c.kind, UiCall::Write) << c;
            EXPECT_EQ(c.port, kPortHigh) << c;
            EXPECT_GT(c.value, last) << c;
            last = c.value;
        }
        EXPECT_EQ(last, 3.0f);
        EXPECT_EQ(controller().controls[1].value, 3.0f);
        ui.close();
    }
}

TEST_F(PanelInHost, PortEventsMoveKnobsAndNeedleWithoutWritingBack) {
    openShown();
    ui.calls.clear();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    ui.portEvent(kPortBass, 4.5f);
    ui.portEvent(kPortHigh, 99);      // clamped to 6
    ui.portEvent(kPortSurround, -2);  // clamped to 0
    ui.portEvent(kPortTube, kNaN);    // the default, 0
    ui.portEvent(kPortTubeMeter, -6);
    ui.portEvent(kPortTubeMeter, 0); // no reading of the engine: a host's value before it ran
    // Ignored: the latency, an audio port, no such port, another format, size or no buffer.
    const float one = 1;
    const double wide = 5;
    ui.portEvent(kPortLatency, 2);
    ui.portEvent(kFirstAudioPort, 2);
    ui.portEvent(1234, 2);
    ui.portEvent(kPortSurround, sizeof one, 1, &one);
    ui.portEvent(kPortSurround, sizeof wide, 0, &wide);
    ui.portEvent(kPortSurround, sizeof one, 0, nullptr);
    const uint64_t drawn = panel().view().drawCount();
    ASSERT_TRUE(idleUntil([&] { return panel().view().drawCount() > drawn; }));
    const auto& c = controller().controls;
    EXPECT_EQ(c[0].value, 4.5f);
    EXPECT_EQ(c[1].value, 6.0f);
    EXPECT_EQ(c[2].value, 0.0f);
    EXPECT_EQ(c[3].value, 0.0f);
    ASSERT_EQ(controller().watchedParams.size(), 1u);
    EXPECT_EQ(controller().watchedParams[0].last, -6.0f);
    for (int i = 0; i < 5; ++i)
        ui.idle();
    EXPECT_TRUE(ui.calls.empty()) << ::testing::PrintToString(ui.calls);
}

TEST_F(PanelInHost, TheLampFollowsTheEnabledPortAndTheMeterReports) {
    openShown();
    // Nothing reported yet: processing, as the documents ask where it cannot be known.
    ui.idle();
    EXPECT_TRUE(controller().processing);
    ui.portEvent(kPortEnabled, 0);
    ASSERT_TRUE(idleUntil([&] { return !controller().processing; }));
    ui.portEvent(kPortEnabled, 1);
    ASSERT_TRUE(idleUntil([&] { return controller().processing; }));
    ui.portEvent(kPortTubeMeter, -12);
    ui.idle();
    EXPECT_TRUE(controller().processing); // a report just came: the effect runs
    ui.portEvent(kPortEnabled, 0);
    ui.portEvent(kPortTubeMeter, -12);
    ASSERT_TRUE(idleUntil([&] { return !controller().processing; })); // bypassed
}

TEST_F(PanelInHost, ALostDisplayClosesTheUiAndTheHostLivesOn) {
    openShown();
    ASSERT_TRUE(killTheServer());
    EXPECT_EQ(panel().view().window(), 0u);
}

// A knob held while the panel goes away, the host cleaning the UI up or the X server dying,
// is released: a host recording automation in touch mode must not stay latched.
class PanelGoesMidDrag : public PanelInHost, public ::testing::WithParamInterface<bool> {};

TEST_P(PanelGoesMidDrag, ItReleasesTheTouchItBegan) {
    const bool serverDies = GetParam();
    openShown();
    ui.calls.clear();
    // HIGH held after a drag 45 points up: no release comes from the pointer.
    ASSERT_EQ(xdo({"at", "95", "340", "mousedown", "1", "at", "95", "318", "at", "95", "295"}), "");
    ASSERT_TRUE(idleUntil([&] {
        return !ui.calls.empty() && ui.calls.back() == UiCall{UiCall::Write, kPortHigh, 1.5f};
    })) << ::testing::PrintToString(ui.calls);
    EXPECT_EQ(ui.calls.front(), (UiCall{UiCall::Touch, kPortHigh}));
    if (serverDies) {
        ASSERT_TRUE(killTheServer());
    } else {
        ui.close();
        EXPECT_EQ(xdo({"mouseup", "1"}), ""); // on a server the panel has left
    }
    ASSERT_FALSE(ui.calls.empty());
    EXPECT_EQ(ui.calls.back(), (UiCall{UiCall::Release, kPortHigh}))
        << ::testing::PrintToString(ui.calls);
    EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), UiCall{UiCall::Touch, kPortHigh}), 1);
    EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), UiCall{UiCall::Release, kPortHigh}), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, PanelGoesMidDrag, ::testing::Values(false, true),
                         [](const auto& each) {
                             return each.param ? "TheXServerDies" : "TheHostCleansUp";
                         });

TEST_F(PanelInHost, TheGripAsksTheHostForTheNewSize) {
    for (const bool resize : {true, false}) {
        SCOPED_TRACE(resize ? "with ui:resize" : "without ui:resize");
        openShown({.resize = resize});
        ui.calls.clear();
        // The grip dragged 38 pixels right: scale 1.2.
        ASSERT_EQ(xdo({"at", "185", "685", "mousedown", "1", "at", "204", "685", "at", "223", "685",
                       "mouseup", "1"}),
                  "");
        XWindowAttributes a{};
        ASSERT_TRUE(idleUntil([&] {
            XGetWindowAttributes(dpy, panelWindow(), &a);
            return a.width == 228 && a.height == 828;
        })) << a.width
            << " x " << a.height;
        if (resize) {
            ASSERT_FALSE(ui.calls.empty());
            EXPECT_EQ(ui.calls.back(), (UiCall{UiCall::Resize, 0, 0, 228, 828}));
        }
        for (const UiCall& c : ui.calls)
            EXPECT_EQ(c.kind, UiCall::Resize) << c;
        // Back to scale 1 for the next panel: the grip saved 1.2 as the user's scale.
        controller().scale = 1.0;
        controller().saveScale();
        ui.close();
    }
}

TEST_F(PanelInHost, HostsWithoutWhatThePanelNeedsGetNoPanelAndAReason) {
    const Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(dpy, gone);
    XSync(dpy, False);
    const struct {
        const char* name;
        unsigned long parentWindow;
        UiOffer offer;
        const char* plugin;
        bool write;
        const char* message;
    } cases[] = {
        {"no parent feature",
         parent,
         {.parent = false},
         nullptr,
         true,
         "error: TolvaLite: the host gives the panel no parent window (ui:parent); no panel\n"},
        {"a null parent",
         0,
         {},
         nullptr,
         true,
         "error: TolvaLite: the host gives the panel no parent window (ui:parent); no panel\n"},
        {"a parent that does not exist",
         gone,
         {},
         nullptr,
         true,
         "error: TolvaLite: cannot show the panel: the host's parent window does not exist on "
         "the X display\n"},
        {"no write function",
         parent,
         {},
         nullptr,
         false,
         "error: TolvaLite: the host gives the panel no port write function or widget; no "
         "panel\n"},
        {"another plug-in",
         parent,
         {},
         "urn:other",
         true,
         "error: TolvaLite: the panel cannot control the plug-in <urn:other>\n"},
    };
    for (const auto& c : cases) {
        ui.host.messages.clear();
        EXPECT_EQ(ui.open(c.parentWindow, c.offer, c.plugin, c.write), nullptr) << c.name;
        EXPECT_EQ(ui.widget, nullptr) << c.name;
        EXPECT_EQ(ui.host.messages, std::vector<std::string>{c.message}) << c.name;
    }
    // Without the optional features, and without a log, it opens.
    EXPECT_NE(ui.open(parent, {.resize = false, .touch = false, .log = false}), nullptr);
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
}

TEST(PanelUiDescriptor, OneX11UiWithAnIdleInterface) {
    const LV2UI_Descriptor* d = lv2ui_descriptor(0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->URI, kUiUri);
    EXPECT_EQ(lv2ui_descriptor(1), nullptr);
    EXPECT_NE(d->extension_data(LV2_UI__idleInterface), nullptr);
    EXPECT_EQ(d->extension_data(LV2_UI__showInterface), nullptr);
    EXPECT_EQ(d->extension_data(nullptr), nullptr);
}

} // namespace
} // namespace zk::lv2::test
