// The panel in a real host that embeds X11 UIs: jalv.gtk3 (through suil) runs the stereo
// plug-in on a dummy JACK server, on a private X server. The embedded panel shows the knob
// values the host was started with, as `tolvalite snapshot` draws them; an xdotool drag on
// TUBE changes the host's control value, which the plug-in then hears: with clicks playing,
// its meter output rises, as it does when TUBE is set from the command line.
#include "HostRig.h"
#include "PanelShots.h"
#include "Ports.h"
#include "Wait.h"
#include "XServer.h"

#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

namespace zk::lv2::test {
namespace {

constexpr double kLimit = 20; // seconds; only a broken panel comes near it

template <typename F> bool waitFor(F done) {
    return zk::test::pollUntil(kLimit, done, std::chrono::milliseconds(50));
}

// The panel's own window: the one window without children at the panel's size, below the
// host's top-level window named `title`; 0 while there is none.
Window findPanel(Display* dpy, Window w, const std::string& title, bool below = false) {
    char* name = nullptr;
    if (!below && XFetchName(dpy, w, &name) != 0 && name != nullptr) {
        below = title == name;
        XFree(name);
    }
    const std::vector<Window> children = zk::test::childrenOf(dpy, w);
    Window found = 0;
    for (size_t i = 0; i < children.size() && found == 0; ++i)
        found = findPanel(dpy, children[i], title, below);
    XWindowAttributes a{};
    if (found == 0 && below && children.empty() && XGetWindowAttributes(dpy, w, &a) != 0 &&
        a.c_class == InputOutput && a.map_state == IsViewable && a.width == 190 && a.height == 690)
        found = w;
    return found;
}

// The top-level window holding `w`.
Window topLevelOf(Display* dpy, Window w) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy, w, &root, &parent, &children, &count) == 0) return w;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
}

// The last "tube_meter = N" jalv printed after `from` in its output, or -100.
double lastMeter(const std::string& out, size_t from) {
    double last = -100;
    const std::regex line("tube_meter = (-?[0-9.]+)");
    for (auto it = std::sregex_iterator(out.begin() + static_cast<long>(from), out.end(), line);
         it != std::sregex_iterator(); ++it)
        last = std::stod((*it)[1]);
    return last;
}

TEST(JalvGtk, ShowsThePanelAndADragChangesTheHostsControl) {
    const std::string jalv = requireProgram("jalv.gtk3", "jalv");
    const std::string xdotool = requireProgram("xdotool", "xdotool");
    ASSERT_FALSE(jalv.empty() || xdotool.empty());
    zk::test::XServer x;
    ASSERT_TRUE(x.running()) << x.error();
    HostRig rig;
    DummyJack jack(rig);
    ASSERT_TRUE(jack.ready());
    std::vector<std::string> env = jack.env();
    // One pixel per point, no update check, no accessibility bus to look for.
    env.insert(env.end(), {"DISPLAY=" + x.display(), "ZK_BACKING_SCALE=1",
                           "ZK_UPDATE_URL=http://127.0.0.1:9/releases.json", "NO_AT_BRIDGE=1"});

    // Line-buffered: the meter lines reach the test as jalv prints them.
    Process host({"/usr/bin/stdbuf", "-oL", jalv, "--no-menu", "--print-controls", "--jack-name",
                  "tolva", "-x", "-c", "bass=3", "-c", "high=2", kStereoUri},
                 env, rig.dir());
    ASSERT_TRUE(jack.playClicksInto("tolva")) << host.outSoFar();

    Display* dpy = XOpenDisplay(x.display().c_str());
    ASSERT_NE(dpy, nullptr);
    Window panel = 0;
    ASSERT_TRUE(waitFor([&] {
        panel = findPanel(dpy, DefaultRootWindow(dpy), "TolvaLite (stereo)");
        return panel != 0;
    })) << host.outSoFar();

    // The panel, as the snapshot draws it, with the knobs the host set.
    auto expectShows = [&](const std::array<float, 4>& knobs, const char* step) {
        const zk::test::Shot want = zk::test::reference(knobs, env);
        zk::test::Shot got;
        const bool same = waitFor([&] {
            got = zk::test::screenshot(dpy, panel);
            return zk::test::mismatches(got, want) == 0;
        });
        if (const char* shots = std::getenv("ZK_X11_TEST_SHOTS")) {
            zk::test::writePng(got, std::string(shots) + "/jalv-" + step + ".png");
            zk::test::writePng(want, std::string(shots) + "/jalv-" + step + "-reference.png");
        }
        EXPECT_TRUE(same) << step << ": " << zk::test::mismatches(got, want)
                          << " pixels differ from the reference (set ZK_X11_TEST_SHOTS=DIR to "
                             "keep both pictures)";
    };
    expectShows({3, 2, 0, 0}, "0-open");

    // The meter with TUBE at 0 stays well below full scale.
    ASSERT_TRUE(waitFor([&] { return lastMeter(host.outSoFar(), 0) > -100; })) << host.outSoFar();
    const double before = lastMeter(host.outSoFar(), 0);
    EXPECT_LT(before, -3.0) << host.outSoFar();

    // TUBE dragged 180 points up, its whole travel: 8, in the panel and in the host.
    auto at = [&](int px, int py) { return zk::test::pointerAt(dpy, panel, px, py); };
    std::vector<std::string> drag{xdotool};
    for (const auto& part :
         {at(95, 544), {"mousedown", "1"}, at(95, 454), at(95, 364), {"mouseup", "1"}})
        drag.insert(drag.end(), part.begin(), part.end());
    const size_t mark = host.outSoFar().size();
    ASSERT_EQ(run(drag, env, rig.dir(), 30).exitCode, 0);
    expectShows({3, 2, 0, 8}, "1-tube-dragged");
    EXPECT_TRUE(waitFor([&] { return lastMeter(host.outSoFar(), mark) > before + 3.0; }))
        << "the meter did not rise: the host's TUBE did not change\n"
        << host.outSoFar().substr(mark);

    // Closed as a window manager closes it: jalv ends, the panel is cleaned up, no complaint.
    const Window top = topLevelOf(dpy, panel);
    zk::test::askToClose(dpy, top);
    XCloseDisplay(dpy);
    const Result r = host.wait(kLimit);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& text : {r.out, r.err}) {
        EXPECT_EQ(text.find("TolvaLite:"), std::string::npos) << text;
        EXPECT_EQ(text.find("rror"), std::string::npos) << text;
    }
}

} // namespace
} // namespace zk::lv2::test
