// The X server dying under the editor while it draws: killed mid-drag (a redraw in every
// pass) with a busy core beside it, over many trials, since the moment matters, or stopped
// first so that a draw is surely waiting for it when it dies. `tolvalite editor` must end at
// once with its settings line and status 0; a view in a host's process must end its window,
// tell the host and leave the process running, ready to attach again. Every wait is bounded:
// a hang fails the trial, it never stalls the run.
#include "TestEnvironment.h"
#include "ToolRun.h"
#include "Wait.h"
#include "X11PanelView.h"
#include "XServer.h"

#include <zkplatform/RunLoop.h>

#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <thread>

namespace zk::test {
namespace {

constexpr int kTrials = 12;
constexpr double kStartLimit = 20; // seconds for a server and an editor to come up
constexpr double kExitLimit = 5;   // seconds from the server's death to the editor's end

// A core kept busy for the test's length: the editor and the server compete for time, which
// widens the moments in which the connection can break mid-request.
class BusyCore {
public:
    BusyCore()
        : thread_([this] {
              while (!stop_.load(std::memory_order_relaxed)) {
              }
          }) {}
    ~BusyCore() {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// How long after the drag starts the server is killed: spread over the first 400 ms.
std::chrono::milliseconds killDelay(int trial) {
    return std::chrono::milliseconds(40 + trial * 157 % 400);
}

// The editor's top-level window once it is mapped, with the root position of its HIGH knob.
struct Knob {
    int x = 0, y = 0;
};
bool findHighKnob(Display* dpy, Knob& knob) {
    return pollUntil(
        kStartLimit,
        [&] {
            for (const Window w : childrenOf(dpy, DefaultRootWindow(dpy))) {
                char* name = nullptr;
                XWindowAttributes a{};
                const bool editor = XFetchName(dpy, w, &name) && name != nullptr &&
                                    std::string(name) == "TolvaLite" &&
                                    XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
                if (name != nullptr) XFree(name);
                if (!editor) continue;
                Window child = 0;
                XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 95, 340, &knob.x, &knob.y,
                                      &child);
                return true;
            }
            return false;
        },
        std::chrono::milliseconds(30));
}

// xdotool's words for a long drag up and down on the knob.
std::vector<std::string> dragWords(const Knob& k) {
    std::vector<std::string> words{"xdotool",           "mousemove", std::to_string(k.x),
                                   std::to_string(k.y), "mousedown", "1"};
    for (int i = 0; i < 300; ++i)
        for (const int dy : {-90, 0})
            words.insert(words.end(), {"mousemove", std::to_string(k.x), std::to_string(k.y + dy)});
    words.insert(words.end(), {"mouseup", "1"});
    return words;
}

TEST(DisplayLoss, TheEditorEndsWithItsSettingsWheneverTheServerDies) {
    const BusyCore busy;
    const std::regex settingsLine("--bass \\S+ --high \\S+ --surround \\S+ --tube \\S+\n");
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempDir dir;
        XServer server;
        ASSERT_TRUE(server.running()) << server.error();
        const std::vector<std::string> env{
            "DISPLAY=" + server.display(), "XDG_CONFIG_HOME=" + dir.path(), "ZK_BACKING_SCALE=1",
            "ZK_UPDATE_URL=http://127.0.0.1:9/releases.json", "LSAN_OPTIONS=print_suppressions=0"};
        Child editor({ZK_TOOL, "editor", "--demo", "--no-audio", "--scale", "1"}, env,
                     dir.file("stdout"), dir.file("stderr"));
        ASSERT_TRUE(editor.started());
        Display* dpy = XOpenDisplay(server.display().c_str());
        ASSERT_NE(dpy, nullptr);
        Knob knob;
        const bool found = findHighKnob(dpy, knob);
        XCloseDisplay(dpy); // ours must not be open when the server dies
        ASSERT_TRUE(found) << slurp(dir.file("stderr"));

        Child drag(dragWords(knob), env, "/dev/null", "/dev/null");
        std::this_thread::sleep_for(killDelay(trial));
        if (trial % 2 == 1) { // stopped mid-drag first: the editor waits for it
            server.pause();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        server.kill();
        const int status = editor.wait(kExitLimit);
        EXPECT_EQ(status, 0) << (status < 0 ? "still running: killed" : "ended badly");
        EXPECT_TRUE(std::regex_match(slurp(dir.file("stdout")), settingsLine))
            << slurp(dir.file("stdout"));
        EXPECT_EQ(slurp(dir.file("stderr")), "");
        if (status != 0) break; // one hang is enough to tell
    }
}

// Ends the process if the work it guards has not finished in time: the in-process view would
// otherwise hang the test program where the harness cannot reach it.
class Watchdog {
public:
    explicit Watchdog(double seconds)
        : thread_([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [this] { return finished_; })) {
                  std::fprintf(stderr, "the view hung after its server died\n");
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

struct HostLog {
    int closeRequests = 0;
    static void closeRequested(void* self) { ++static_cast<HostLog*>(self)->closeRequests; }
};

class DisplayLossInHost : public ::testing::TestWithParam<x11::X11PanelView::Clock> {};

// A host's process (a plug-in host, an LV2 UI on the host's clock) outlives its display: the
// view, drawing all the time, loses its window and says so, the process runs on and the view
// shows itself on the next server it is attached to.
TEST_P(DisplayLossInHost, TheViewEndsItsWindowAndTheProcessLivesOn) {
    const x11::X11PanelView::Clock clock = GetParam();
    const BusyCore busy;
    OpenUnit unit(ZK_REAL_BUNDLE);
    ASSERT_TRUE(unit);
    x11::X11PanelView view(unit.get());
    HostLog log;
    const ZKAudioUnitViewHost host{&log, nullptr, &HostLog::closeRequested};
    view.setHost(&host);
    view.setClock(clock);
    // One turn of the host's loop with a knob moved, so that the refresh tick in it draws. A
    // draw first waits until the server has taken the last picture.
    float bass = 0;
    auto turn = [&] {
        bass = bass == 0 ? 1 : 0;
        AudioUnitSetParameter(unit.get(), 0, kAudioUnitScope_Global, 0, bass, 0);
        if (clock == x11::X11PanelView::Clock::RunLoop) {
            ZKRunLoopRun(0.04);
        } else {
            view.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };

    for (int trial = 0; trial < kTrials / 2; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        auto server = std::make_unique<XServer>();
        ASSERT_TRUE(server->running()) << server->error();
        setenv("DISPLAY", server->display().c_str(), 1);
        log.closeRequests = 0;
        ASSERT_EQ(view.attach(kZKViewTopLevel), noErr);
        const uint64_t drawn = view.drawCount();
        ASSERT_TRUE(waitUntil(
            kStartLimit, [&] { return view.drawCount() > drawn + 2; }, turn));

        const Watchdog watchdog(kStartLimit);
        // Stopped, the server leaves the next draw waiting for it; then it dies.
        std::thread killer([&] {
            server->pause();
            std::this_thread::sleep_for(killDelay(trial) / 4);
            server->kill();
        });
        const bool ended = waitUntil(
            kExitLimit, [&] { return view.window() == 0; }, turn);
        killer.join();
        EXPECT_TRUE(ended);
        EXPECT_EQ(log.closeRequests, 1);
        EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
        const uint64_t after = view.drawCount();
        for (int i = 0; i < 5; ++i)
            turn(); // no window: nothing drawn, nothing asked of the dead server
        EXPECT_EQ(view.drawCount(), after);
        if (!ended) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, DisplayLossInHost,
                         ::testing::Values(x11::X11PanelView::Clock::RunLoop,
                                           x11::X11PanelView::Clock::Host),
                         [](const auto& each) {
                             return each.param == x11::X11PanelView::Clock::RunLoop ? "RunLoop"
                                                                                    : "HostIdle";
                         });

} // namespace
} // namespace zk::test
