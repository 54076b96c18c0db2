// Our panel through clap.gui on a private X server: embedded in the host's window and run by
// the host's timer and its watch of the X connection; hidden, shown, scaled and sized by the
// host; a drag reaching the host as gesture begin, values and end (by flush while no block
// runs, by process while blocks do); the grip asking the host for a new size; two panels at
// once; and a hundred panels made and destroyed without a leak.
#include "TestEnvironment.h"
#include "TolvaLiteRig.h"
#include "Wait.h"
#include "XServer.h"

#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xlib.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>

namespace zk::clap::test {
namespace {

constexpr double kLimit = 20; // seconds; only a broken panel comes near it

class ClapPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(zk::test::configHome().empty());
        ASSERT_TRUE(server.running()) << server.error();
        setenv("DISPLAY", server.display().c_str(), 1);
        dpy = XOpenDisplay(server.display().c_str());
        ASSERT_NE(dpy, nullptr);
        parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1000, 1500, 0, 0, 0);
        XMapWindow(dpy, parent);
        XSync(dpy, False);
    }
    void TearDown() override {
        if (dpy != nullptr) XCloseDisplay(dpy);
    }

    // The panel's window: the parent's one child.
    Window panelWindow() const {
        const auto children = zk::test::childrenOf(dpy, parent);
        return children.size() == 1 ? children[0] : 0;
    }
    XWindowAttributes panelAttributes() const {
        XWindowAttributes a{};
        if (const Window w = panelWindow()) XGetWindowAttributes(dpy, w, &a);
        return a;
    }
    // Runs the host's loop until `done` (or the limit).
    template <typename F> bool runUntil(ClapHost& host, F done) {
        return zk::test::waitUntil(kLimit, done, [&] { host.runFor(0.02); });
    }
    // xdotool with the pointer at panel points: "at x y" steps become mousemove commands.
    std::string xdo(const std::vector<std::string>& args) {
        const int code = zk::test::runQuiet(zk::test::xdotoolAt(dpy, panelWindow(), args),
                                            {"DISPLAY=" + server.display()});
        return code == 0 ? "" : "xdotool failed (" + std::to_string(code) + ")";
    }
    std::string faults(ClapHost& host) {
        std::string out;
        for (const std::string& f : host.record().faults())
            out += f + "\n";
        return out;
    }

    zk::test::XServer server;
    Display* dpy = nullptr;
    Window parent = 0;
};

TEST_F(ClapPanel, EmbedsInTheHostsWindowAndRunsOnTheHostsLoop) {
    ClapHost host(tolvaLite());
    ASSERT_TRUE(host.create(kStereoId));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(host.guiOpen(parent, 1.0, &width, &height));
    EXPECT_EQ(width, 190u);
    EXPECT_EQ(height, 690u);
    ASSERT_EQ(host.loop().timerCount(), 1u);
    EXPECT_EQ(host.loop().period(host.loop().timerIds()[0]), 33u);
    EXPECT_EQ(host.loop().fdCount(), 1u) << "the X connection is watched";
    ASSERT_TRUE(runUntil(host, [&] {
        const XWindowAttributes a = panelAttributes();
        return a.map_state == IsViewable && a.width == 190 && a.height == 690;
    }));

    const clap_plugin_gui_t* gui = host.gui();
    const clap_plugin_t* p = host.plugin();
    // An event for the panel makes its watched connection readable: the host calls the plug-in
    // there.
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.window = panelWindow();
    expose.xexpose.width = expose.xexpose.height = 1;
    XSendEvent(dpy, panelWindow(), False, ExposureMask, &expose);
    XFlush(dpy);
    EXPECT_GE(host.pollFds(5000), 1);
    ASSERT_TRUE(gui->hide(p));
    EXPECT_TRUE(runUntil(host, [&] { return panelAttributes().map_state == IsUnmapped; }));
    ASSERT_TRUE(gui->show(p));
    EXPECT_TRUE(runUntil(host, [&] { return panelAttributes().map_state == IsViewable; }));

    // The host's scale, then sizes the host proposes, kept in proportion.
    ASSERT_TRUE(gui->set_scale(p, 2.0));
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(width, 380u);
    EXPECT_EQ(height, 1380u);
    ASSERT_TRUE(gui->set_scale(p, 1.0));
    EXPECT_TRUE(gui->can_resize(p));
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(gui->get_resize_hints(p, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically &&
                hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width * 690, hints.aspect_ratio_height * 190);
    uint32_t w = 400, h = 900;
    ASSERT_TRUE(gui->adjust_size(p, &w, &h));
    EXPECT_LE(w, 400u);
    EXPECT_EQ(h, 900u);
    EXPECT_NEAR(static_cast<double>(w) / h, 190.0 / 690.0, 0.01);
    ASSERT_TRUE(gui->set_size(p, w, h));
    EXPECT_TRUE(runUntil(host,
                         [&] {
                             const XWindowAttributes a = panelAttributes();
                             return a.width == int(w) && a.height == int(h);
                         }))
        << w << " x " << h;
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    ASSERT_TRUE(gui->set_size(p, 190, 690));

    host.guiDestroy();
    EXPECT_EQ(host.loop().timerCount(), 0u);
    EXPECT_EQ(host.loop().fdCount(), 0u);
    XSync(dpy, False);
    EXPECT_TRUE(zk::test::childrenOf(dpy, parent).empty()) << "a window outlived the panel";
    host.destroy();
    EXPECT_EQ(faults(host), "");
}

// HIGH dragged 90 points up: half its travel, 3.
TEST_F(ClapPanel, ADragReachesTheHostAsGestureValuesAndEnd) {
    for (const bool processing : {false, true}) {
        SCOPED_TRACE(processing ? "while blocks run" : "while inactive");
        ClapHost host(tolvaLite());
        ASSERT_TRUE(host.create(kStereoId));
        if (processing) {
            ASSERT_TRUE(host.activate(48000, 1, 256));
            host.process(256);
        }
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(host.guiOpen(parent, 1.0, &width, &height));
        ASSERT_TRUE(runUntil(host, [&] { return panelAttributes().map_state == IsViewable; }));
        host.runFor(0.2);
        ASSERT_EQ(xdo({"at", "95", "340", "mousedown", "1", "at", "95", "295", "at", "95", "250",
                       "mouseup", "1"}),
                  "");
        std::vector<OutputEvent> events;
        ASSERT_TRUE(runUntil(host,
                             [&] {
                                 const ProcessResult r =
                                     processing ? host.process(256) : host.flush({});
                                 events.insert(events.end(), r.events.begin(), r.events.end());
                                 return !events.empty() &&
                                        events.back().type == CLAP_EVENT_PARAM_GESTURE_END;
                             }))
            << events.size() << " events";
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        double last = 0;
        for (const OutputEvent& e : events) {
            EXPECT_EQ(e.id, 1u);
            if (e.type != CLAP_EVENT_PARAM_VALUE) continue;
            EXPECT_GT(e.value, last);
            last = e.value;
        }
        EXPECT_EQ(last, 3.0);
        EXPECT_EQ(host.paramValue(1), 3.0);
        // Asked to flush only while no block ran to take the events.
        EXPECT_EQ(host.record().requests.paramsFlush > 0, !processing);
        host.destroy();
        EXPECT_EQ(faults(host), "");
    }
}

TEST_F(ClapPanel, TheGripAsksTheHostForTheNewSize) {
    ClapHost host(tolvaLite());
    ASSERT_TRUE(host.create(kMonoId));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(host.guiOpen(parent, 1.0, &width, &height));
    ASSERT_TRUE(runUntil(host, [&] { return panelAttributes().map_state == IsViewable; }));
    host.runFor(0.2);
    const int before = host.record().requests.resize;
    // The grip dragged 38 pixels right: scale 1.2.
    ASSERT_EQ(xdo({"at", "185", "685", "mousedown", "1", "at", "204", "685", "at", "223", "685",
                   "mouseup", "1"}),
              "");
    EXPECT_TRUE(runUntil(host,
                         [&] {
                             return host.record().requests.resize > before &&
                                    host.record().requests.resizeWidth == 228u &&
                                    host.record().requests.resizeHeight == 828u;
                         }))
        << host.record().requests.resizeWidth << " x " << host.record().requests.resizeHeight;
    // A double click on the grip takes the user's scale back to 1.
    ASSERT_EQ(xdo({"at", "220", "823", "click", "--repeat", "2", "1"}), "");
    host.runFor(0.3);
    host.destroy();
    EXPECT_EQ(faults(host), "");
}

// Two instances' panels at once, whether their connections are one or two: the second runs on
// when the first goes, its connection still watched.
TEST_F(ClapPanel, TwoPanelsRunSideBySideAndEitherMayGoFirst) {
    ClapHost first(tolvaLite()), second(tolvaLite());
    ASSERT_TRUE(first.create(kMonoId));
    ASSERT_TRUE(second.create(kStereoId));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(first.guiOpen(parent, 1.0, &w, &h));
    ASSERT_TRUE(second.guiOpen(parent, 1.0, &w, &h));
    EXPECT_GE(first.loop().fdCount() + second.loop().fdCount(), 1u);
    EXPECT_LE(first.loop().fdCount(), 1u);
    EXPECT_LE(second.loop().fdCount(), 1u);
    first.runFor(0.1);
    second.runFor(0.1);
    first.guiDestroy();
    EXPECT_EQ(first.loop().fdCount(), 0u);
    EXPECT_EQ(second.loop().fdCount(), 1u) << "the second panel's connection is still watched";
    second.runFor(0.1);
    XSync(dpy, False);
    EXPECT_EQ(zk::test::childrenOf(dpy, parent).size(), 1u);
    second.destroy();
    first.destroy();
    EXPECT_EQ(faults(first) + faults(second), "");
}

TEST_F(ClapPanel, AHundredPanelsComeAndGoWithoutALeak) {
    ClapHost host(tolvaLite());
    ASSERT_TRUE(host.create(kStereoId));
    ASSERT_TRUE(host.activate(48000, 1, 256));
    size_t heapAfterTen = 0;
    for (int cycle = 0; cycle < 100; ++cycle) {
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(host.guiOpen(parent, 1.0, &width, &height)) << cycle;
        for (int tick = 0; tick < 3; ++tick) {
            host.process(256);
            host.fireTimers();
            host.pollFds(0);
        }
        uint32_t w = 300, h = 900;
        ASSERT_TRUE(host.gui()->adjust_size(host.plugin(), &w, &h));
        ASSERT_TRUE(host.gui()->set_size(host.plugin(), w, h));
        host.fireTimers();
        ASSERT_TRUE(host.gui()->hide(host.plugin()));
        host.guiDestroy();
        ASSERT_EQ(host.loop().timerCount() + host.loop().fdCount(), 0u) << cycle;
        XSync(dpy, False);
        ASSERT_TRUE(zk::test::childrenOf(dpy, parent).empty()) << cycle;
        if (cycle == 9) heapAfterTen = mallinfo2().uordblks;
    }
    const size_t heapAfterHundred = mallinfo2().uordblks;
    const long grown = static_cast<long>(heapAfterHundred) - static_cast<long>(heapAfterTen);
    RecordProperty("heap_growth_bytes_90_cycles", std::to_string(grown));
    // The heap also holds what other threads have in flight (each panel's update check): a
    // coarse bound here, against a panel's pictures left behind (over 500 KB each). The
    // sanitizer build's leak check and the valgrind cycles (ClapCheckers) see every byte.
    EXPECT_LT(grown, 64 * 1024) << "90 panels left " << grown << " bytes behind";
    host.destroy();
    EXPECT_EQ(faults(host), "");
}

} // namespace
} // namespace zk::clap::test
