// The resize grip never makes the panel larger than the screen's work area: dragged past the
// bottom of a 900-pixel-tall work area it stops where the panel fits, and a scale chosen on a
// larger screen is shown as large as this one takes.
#include "TestEnvironment.h"
#include "X11PanelView.h"
#include "XServer.h"

#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cmath>

namespace zk::test {
namespace {

class GripOnASmallScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        setenv("DISPLAY", server.display().c_str(), 1);
        dpy = XOpenDisplay(server.display().c_str());
        ASSERT_NE(dpy, nullptr);
        // What a window manager with a 124-pixel panel on a 1024 x 1024 screen says.
        const long area[4] = {0, 0, 1024, 900};
        XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_WORKAREA", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(area), 4);
        XSync(dpy, False);
    }
    void TearDown() override {
        if (dpy != nullptr) XCloseDisplay(dpy);
    }
    // The window's height as the server has it, once the view's requests reached it.
    int windowHeight(x11::X11PanelView& view) {
        view.displayNow();
        XWindowAttributes a{};
        XGetWindowAttributes(dpy, static_cast<Window>(view.window()), &a);
        return a.height;
    }

    XServer server;
    Display* dpy = nullptr;
};

TEST_F(GripOnASmallScreen, ADragPastTheBottomStopsWhereThePanelFits) {
    OpenUnit unit(ZK_REAL_BUNDLE);
    ASSERT_TRUE(unit);
    x11::X11PanelView view(unit.get());
    ui::PanelController& pc = view.controller();
    pc.scale = 1.0;
    ASSERT_EQ(view.attach(kZKViewTopLevel), noErr);
    EXPECT_NEAR(pc.maxScale, 900.0 / 690, 1e-9);

    // The grip taken from its corner and dragged 800 points down, past the screen's height.
    const CGSize frame = pc.frameSize();
    pc.mouseDown({frame.width - 5, frame.height - 5}, 1, false);
    pc.mouseDragged({frame.width - 5, frame.height + 400}, false);
    pc.mouseDragged({frame.width - 5, frame.height + 800}, false);
    pc.mouseUp();
    EXPECT_NEAR(pc.scale, 900.0 / 690, 1e-9);
    EXPECT_LE(view.pixelHeight(), 900u);
    EXPECT_LE(windowHeight(view), 900);
    EXPECT_GE(windowHeight(view), 899); // as large as fits
    view.detach();

    // A scale chosen on a larger screen (the grip's largest, 2) is shown as large as this one
    // takes, and the grip cannot go past it.
    pc.scale = 2.0;
    ASSERT_EQ(view.attach(kZKViewTopLevel), noErr);
    EXPECT_NEAR(pc.scale, 900.0 / 690, 1e-9);
    EXPECT_LE(windowHeight(view), 900);
    pc.mouseDown({pc.frameSize().width - 5, pc.frameSize().height - 5}, 1, false);
    pc.mouseDragged({pc.frameSize().width + 300, pc.frameSize().height - 5}, false);
    pc.mouseUp();
    EXPECT_NEAR(pc.scale, 900.0 / 690, 1e-9);
    // Smaller stays free.
    pc.mouseDown({pc.frameSize().width - 5, pc.frameSize().height - 5}, 1, false);
    pc.mouseDragged({pc.frameSize().width - 60, pc.frameSize().height - 5}, false);
    pc.mouseUp();
    EXPECT_LT(pc.scale, 1.1);
    pc.scale = 1.0;
    pc.saveScale();
}

} // namespace
} // namespace zk::test
