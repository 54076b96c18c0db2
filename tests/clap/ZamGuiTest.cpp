// The test host's panel path on third-party panels: each zam-plugins panel is created for X11,
// embedded in a window of a private Xvfb, shown, driven by the host's timer (their framework
// draws and reads its events from it), hidden and destroyed, leaving no timer behind.
#include "ClapHost.h"
#include "Wait.h"
#include "XServer.h"
#include "ZamPlugins.h"

#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace zk::clap::test {
namespace {

class ZamPanel : public ::testing::TestWithParam<std::string> {};

TEST_P(ZamPanel, EmbedsInAHostWindowAndRunsOnTheHostsTimer) {
    zk::test::XServer x;
    ASSERT_TRUE(x.running()) << x.error();
    // The panel opens its own connection to the display the environment names.
    setenv("DISPLAY", x.display().c_str(), 1);
    Display* dpy = XOpenDisplay(x.display().c_str());
    ASSERT_NE(dpy, nullptr);
    const Window parent =
        XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1000, 1000, 0, 0, 0x202020);
    XMapWindow(dpy, parent);
    XSync(dpy, False);

    std::string error;
    const auto module = ClapModule::open(GetParam(), &error);
    ASSERT_NE(module, nullptr) << error;
    ClapHost host(*module);
    ASSERT_TRUE(host.create(module->descriptors().at(0)->id));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(host.guiOpen(parent, 1.0, &width, &height));
    EXPECT_GE(host.loop().timerCount(), 1u) << "the panel registered no timer";
    EXPECT_GE(host.record().requests.resizeHintsChanged, 1) << "the host's gui table went unused";
    EXPECT_GE(host.fireTimers(), 1);
    host.runFor(0.3);

    // The panel is a mapped child of the host's window, at the size it reported.
    bool embedded = zk::test::pollUntil(
        5,
        [&] {
            for (const Window child : zk::test::childrenOf(dpy, parent)) {
                XWindowAttributes a{};
                if (XGetWindowAttributes(dpy, child, &a) && a.map_state == IsViewable &&
                    static_cast<uint32_t>(a.width) == width &&
                    static_cast<uint32_t>(a.height) == height)
                    return true;
            }
            host.runFor(0.05);
            return false;
        },
        std::chrono::milliseconds(10));
    EXPECT_TRUE(embedded) << width << "x" << height;

    ASSERT_TRUE(host.gui()->hide(host.plugin()));
    host.guiDestroy();
    EXPECT_EQ(host.loop().timerCount(), 0u) << "a timer outlived the panel";
    EXPECT_TRUE(zk::test::childrenOf(dpy, parent).empty()) << "a window outlived the panel";
    host.destroy();
    for (const std::string& f : host.record().faults())
        ADD_FAILURE() << f;
    XCloseDisplay(dpy);
    unsetenv("DISPLAY");
}

INSTANTIATE_TEST_SUITE_P(Debian, ZamPanel, ::testing::ValuesIn(zamFiles()), zamName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ZamPanel);

} // namespace
} // namespace zk::clap::test
