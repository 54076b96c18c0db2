// The view factory's view through its lifecycle on a private X server without a window
// manager, as a host drives it: created without a window, moved into the host's window, moved
// again, detached, attached again (one timer at a time), its window destroyed by the host, and
// destroyed while the unit renders on another thread. Run under ASan this also shows that
// nothing is used after it is freed.
#include "FloatFormat.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "XServer.h"

#include <zkplatform/AudioUnitView.h>
#include <zkplatform/RunLoop.h>

#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace zk::test {
namespace {

constexpr double kLimit = 20; // seconds; only a broken view comes near it

template <typename F> bool runUntil(F done) {
    return waitUntil(kLimit, done, [] { ZKRunLoopRun(0.02); });
}

// The unit initialised and rendering a sine on a thread of its own, as a host's audio does.
class RenderingUnit {
public:
    RenderingUnit() : unit_(ZK_REAL_BUNDLE) {
        if (!unit_) return;
        const AudioStreamBasicDescription f = floatFormat(48000, 2);
        AudioUnitSetProperty(unit_.get(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                             &f, sizeof f);
        AudioUnitSetProperty(unit_.get(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                             0, &f, sizeof f);
        const AURenderCallbackStruct input{&RenderingUnit::sine, this};
        AudioUnitSetProperty(unit_.get(), kAudioUnitProperty_SetRenderCallback,
                             kAudioUnitScope_Input, 0, &input, sizeof input);
        ready_ = AudioUnitInitialize(unit_.get()) == noErr;
        if (ready_) thread_ = std::thread([this] { render(); });
    }
    ~RenderingUnit() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (ready_) AudioUnitUninitialize(unit_.get());
    }
    AudioUnit get() const { return unit_.get(); }
    bool ready() const { return ready_; }
    int blocks() const { return blocks_.load(); }

private:
    static OSStatus sine(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* data) {
        auto* r = static_cast<RenderingUnit*>(self);
        for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
            auto* out = static_cast<float*>(data->mBuffers[b].mData);
            for (UInt32 i = 0; i < frames && out != nullptr; ++i)
                out[i] = 0.5f * std::sin(0.05f * static_cast<float>(r->phase_ + i));
        }
        r->phase_ += frames;
        return noErr;
    }
    void render() {
        std::vector<float> left(512), right(512);
        while (!stop_.load()) {
            struct {
                AudioBufferList list;
                AudioBuffer second;
            } buffers{{2, {{1, 2048, left.data()}}}, {1, 2048, right.data()}};
            AudioUnitRenderActionFlags flags = 0;
            AudioTimeStamp stamp{};
            stamp.mSampleTime = static_cast<Float64>(blocks_.load()) * 512;
            stamp.mFlags = kAudioTimeStampSampleTimeValid;
            AudioUnitRender(unit_.get(), &flags, &stamp, 0, 512, &buffers.list);
            blocks_.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    OpenUnit unit_;
    bool ready_ = false;
    uint32_t phase_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> blocks_{0};
    std::thread thread_;
};

struct HostLog {
    std::vector<std::pair<UInt32, UInt32>> sizes;
    int closeRequests = 0;
    ZKAudioUnitEditor* closeThis = nullptr; // closed from inside the callback when set
    static void sizeChanged(void* self, UInt32 w, UInt32 h) {
        static_cast<HostLog*>(self)->sizes.emplace_back(w, h);
    }
    static void closeRequested(void* self) {
        auto* log = static_cast<HostLog*>(self);
        ++log->closeRequests;
        if (log->closeThis != nullptr) ZKAudioUnitEditorClose(log->closeThis);
    }
};

class ViewOnX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        setenv("DISPLAY", server.display().c_str(), 1);
        dpy = XOpenDisplay(server.display().c_str());
        ASSERT_NE(dpy, nullptr);
    }
    void TearDown() override {
        if (dpy != nullptr) XCloseDisplay(dpy);
    }
    Window hostWindow() {
        const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 400, 1400, 0, 0, 0);
        XMapWindow(dpy, w);
        XSync(dpy, False);
        return w;
    }

    XServer server;
    Display* dpy = nullptr;
};

TEST_F(ViewOnX, LifecycleInAHostWindowWhileAudioRuns) {
    RenderingUnit unit;
    ASSERT_TRUE(unit.ready());
    HostLog log;
    const ZKAudioUnitViewHost host{&log, &HostLog::sizeChanged, &HostLog::closeRequested};

    // Created, no window.
    ZKAudioUnitEditor editor{};
    ASSERT_EQ(ZKAudioUnitEditorOpen(unit.get(), kZKEditorNoWindow, &host, &editor), noErr)
        << ZKAudioUnitEditorLastError();
    const ZKAudioUnitViewFactory& f = *editor.factory;
    EXPECT_EQ(f.window(editor.view), 0u);
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);

    // Moved into the host's window: a child of it at the panel's size, drawn, one timer.
    const Window parent = hostWindow();
    ASSERT_EQ(f.attach(editor.view, parent), noErr);
    const Window first = static_cast<Window>(f.window(editor.view));
    EXPECT_EQ(childrenOf(dpy, parent), std::vector<Window>{first});
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, first, &a);
    EXPECT_EQ(a.width, 190);
    EXPECT_EQ(a.height, 690);
    ASSERT_FALSE(log.sizes.empty());
    EXPECT_EQ(log.sizes.back(), (std::pair<UInt32, UInt32>{190, 690}));
    EXPECT_EQ(ZKRunLoopTimerCount(), 1u);
    ASSERT_TRUE(runUntil([&] { return f.drawCount(editor.view) >= 1; }));

    // Moved again: the old window goes, still one timer.
    ASSERT_EQ(f.attach(editor.view, parent), noErr);
    const Window second = static_cast<Window>(f.window(editor.view));
    EXPECT_NE(second, first);
    EXPECT_EQ(childrenOf(dpy, parent), std::vector<Window>{second});
    EXPECT_EQ(ZKRunLoopTimerCount(), 1u);

    // Detached: no window, no timer; the view keeps its state.
    f.detach(editor.view);
    EXPECT_EQ(f.window(editor.view), 0u);
    EXPECT_TRUE(childrenOf(dpy, parent).empty());
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
    f.detach(editor.view); // again: nothing happens

    // Attached again: a new timer, drawing again.
    ASSERT_EQ(f.attach(editor.view, parent), noErr);
    EXPECT_EQ(ZKRunLoopTimerCount(), 1u);
    const UInt64 drawn = f.drawCount(editor.view);
    ASSERT_TRUE(runUntil([&] { return f.drawCount(editor.view) > drawn; }));

    // The host destroys its window, and the view's with it: the view has left its window.
    XDestroyWindow(dpy, parent);
    XSync(dpy, False);
    ASSERT_TRUE(runUntil([&] { return f.window(editor.view) == 0; }));
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);

    // Top-level, then destroyed while the audio thread keeps rendering.
    ASSERT_EQ(f.attach(editor.view, kZKViewTopLevel), noErr);
    const int blocks = unit.blocks();
    ASSERT_TRUE(runUntil([&] { return unit.blocks() > blocks + 10; }));
    ZKAudioUnitEditorClose(&editor);
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
    const int after = unit.blocks();
    ASSERT_TRUE(runUntil([&] { return unit.blocks() > after + 10; })); // audio carries on
}

TEST_F(ViewOnX, TheWindowManagersCloseReachesTheHostWhichMayCloseFromTheCallback) {
    OpenUnit unit(ZK_REAL_BUNDLE);
    HostLog log;
    const ZKAudioUnitViewHost host{&log, nullptr, &HostLog::closeRequested};
    ZKAudioUnitEditor editor{};
    ASSERT_EQ(ZKAudioUnitEditorOpen(unit.get(), kZKViewTopLevel, &host, &editor), noErr)
        << ZKAudioUnitEditorLastError();
    const Window w = static_cast<Window>(editor.factory->window(editor.view));
    ASSERT_TRUE(runUntil([&] { return editor.factory->drawCount(editor.view) >= 1; }));

    char* name = nullptr;
    XFetchName(dpy, w, &name);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "TolvaLite");
    XFree(name);

    log.closeThis = &editor;
    askToClose(dpy, w);
    ASSERT_TRUE(runUntil([&] { return log.closeRequests == 1; }));
    EXPECT_EQ(editor.view, nullptr);
    EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
    ZKRunLoopRun(0.05); // the rest of the view is freed from the main queue
}

TEST_F(ViewOnX, AParentThatDoesNotExistIsRefused) {
    OpenUnit unit(ZK_REAL_BUNDLE);
    ZKAudioUnitEditor editor{};
    ASSERT_EQ(ZKAudioUnitEditorOpen(unit.get(), kZKEditorNoWindow, nullptr, &editor), noErr);
    const Window gone = hostWindow();
    XDestroyWindow(dpy, gone);
    XSync(dpy, False);
    for (UInt64 parent : {static_cast<UInt64>(gone), UInt64{1} << 40}) {
        EXPECT_EQ(editor.factory->attach(editor.view, parent), kZKViewErr_BadParent) << parent;
        EXPECT_EQ(editor.factory->window(editor.view), 0u);
        EXPECT_EQ(ZKRunLoopTimerCount(), 0u);
    }
    ZKAudioUnitEditorClose(&editor);
    EXPECT_EQ(ZKAudioUnitEditorOpen(unit.get(), static_cast<UInt64>(gone), nullptr, &editor),
              kZKViewErr_BadParent);
    EXPECT_STREQ(ZKAudioUnitEditorLastError(), "the parent window does not exist on the X display");
}

} // namespace
} // namespace zk::test
