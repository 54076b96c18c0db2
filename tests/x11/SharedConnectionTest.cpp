// Many panels in one process on one display share one connection to the X server: more than
// the server's client limit (256) open, draw and hear their own window's events; each panel's
// window goes with it, and the last one closes the connection.
#include "TestEnvironment.h"
#include "Wait.h"
#include "X11PanelView.h"
#include "XServer.h"

#include <zkplatform/RunLoop.h>

#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zk::test {
namespace {

constexpr double kLimit = 60; // seconds; only a broken view comes near it
constexpr int kPanels = 300;

struct CloseLog {
    int requests = 0;
    static void closeRequested(void* self) { ++static_cast<CloseLog*>(self)->requests; }
};

// The number of clients the server serves now, as its own XQueryTree of client windows cannot
// tell: opening connections until it refuses, then closing them again.
int clientsLeft(const std::string& display) {
    // Xlib says "Maximum number of clients reached" on stderr for the refusal it is asked for.
    const int err = dup(2);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(quiet, 2);
    close(quiet);
    std::vector<Display*> opened;
    while (opened.size() < 512) {
        Display* d = XOpenDisplay(display.c_str());
        if (d == nullptr) break;
        opened.push_back(d);
    }
    dup2(err, 2);
    close(err);
    for (Display* d : opened)
        XCloseDisplay(d);
    return static_cast<int>(opened.size());
}

class PanelsOnOneDisplay : public ::testing::TestWithParam<x11::X11PanelView::Clock> {};

TEST_P(PanelsOnOneDisplay, ShareOneConnectionAndEachHearsItsOwnWindow) {
    const x11::X11PanelView::Clock clock = GetParam();
    XServer server;
    ASSERT_TRUE(server.running()) << server.error();
    setenv("DISPLAY", server.display().c_str(), 1);
    const int freeBefore = clientsLeft(server.display());
    ASSERT_LT(freeBefore, kPanels) << "the server would take a connection per panel";

    OpenUnit unit(ZK_REAL_BUNDLE);
    ASSERT_TRUE(unit);
    Display* dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    const size_t windowsBefore = childrenOf(dpy, DefaultRootWindow(dpy)).size();
    std::vector<CloseLog> logs(kPanels);
    std::vector<std::unique_ptr<x11::X11PanelView>> views;
    for (int k = 0; k < kPanels; ++k) {
        auto view = std::make_unique<x11::X11PanelView>(unit.get());
        const ZKAudioUnitViewHost host{&logs[size_t(k)], nullptr, &CloseLog::closeRequested};
        view->setHost(&host);
        view->setClock(clock);
        ASSERT_EQ(view->attach(kZKViewTopLevel), noErr) << "panel " << k;
        views.push_back(std::move(view));
    }
    // The panels take one connection, the test's own another.
    EXPECT_EQ(clientsLeft(server.display()), freeBefore - 2);
    EXPECT_EQ(childrenOf(dpy, DefaultRootWindow(dpy)).size(), windowsBefore + kPanels);

    const auto turn = [&] {
        if (clock == x11::X11PanelView::Clock::RunLoop) {
            ZKRunLoopRun(0.02);
        } else {
            for (auto& view : views)
                view->idle();
        }
    };
    ASSERT_TRUE(waitUntil(
        kLimit,
        [&] {
            for (const auto& view : views)
                if (view->drawCount() == 0) return false;
            return true;
        },
        turn))
        << "not every panel drew";

    // A window manager's close for one panel reaches that panel's host alone.
    askToClose(dpy, views[150]->window());
    ASSERT_TRUE(waitUntil(
        kLimit, [&] { return logs[150].requests == 1; }, turn));
    for (int k = 0; k < 4; ++k)
        turn();
    for (int k = 0; k < kPanels; ++k)
        EXPECT_EQ(logs[size_t(k)].requests, k == 150 ? 1 : 0) << "panel " << k;

    // Each panel's window goes with it; the last panel closes the connection.
    std::vector<Window> windows;
    for (const auto& view : views)
        windows.push_back(static_cast<Window>(view->window()));
    const auto shown = [&](Window w) {
        const std::vector<Window> now = childrenOf(dpy, DefaultRootWindow(dpy));
        return std::find(now.begin(), now.end(), w) != now.end();
    };
    views.pop_back();
    EXPECT_FALSE(shown(windows.back()));
    EXPECT_TRUE(shown(windows.front()));
    views.clear();
    EXPECT_EQ(childrenOf(dpy, DefaultRootWindow(dpy)).size(), windowsBefore);
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
    XCloseDisplay(dpy);
    EXPECT_EQ(clientsLeft(server.display()), freeBefore);
}

INSTANTIATE_TEST_SUITE_P(Clocks, PanelsOnOneDisplay,
                         ::testing::Values(x11::X11PanelView::Clock::RunLoop,
                                           x11::X11PanelView::Clock::Host),
                         [](const auto& each) {
                             return each.param == x11::X11PanelView::Clock::RunLoop ? "RunLoop"
                                                                                    : "HostIdle";
                         });

} // namespace
} // namespace zk::test
