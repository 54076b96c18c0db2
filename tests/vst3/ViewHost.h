// A plug-in view's surroundings as a Linux host gives them: the frame it may ask to resize
// through, the run loop its timers and X connection are served by (one object answering
// both, as the view asks the frame for the loop), and an X window to embed into.
//
// The loop is the test's own: nothing runs until the test turns it (runFor, runUntil), on the
// test's thread, as a host's main loop would.
#pragma once

#include "HostObject.h"
#include "abi/RunLoop.h"
#include "abi/View.h"

#include <chrono>
#include <string>
#include <vector>

struct _XDisplay;

namespace zk::vst3::test {

class ViewFrame : public HostObject<IPlugFrame, Linux::IRunLoop> {
public:
    // resizeView records the request, resizes the parent window (when there is one) and
    // calls the view's onSize with the size asked.
    tresult resizeView(IPlugView* view, ViewRect* newSize) noexcept override;

    tresult registerEventHandler(Linux::IEventHandler* handler,
                                 Linux::FileDescriptor fd) noexcept override;
    tresult unregisterEventHandler(Linux::IEventHandler* handler) noexcept override;
    tresult registerTimer(Linux::ITimerHandler* handler,
                          Linux::TimerInterval milliseconds) noexcept override;
    tresult unregisterTimer(Linux::ITimerHandler* handler) noexcept override;

    // Serves due timers and readable descriptors for `seconds`.
    void runFor(double seconds);
    // Turns the loop until `done` says yes (true) or `seconds` pass (false).
    template <typename Done> bool runUntil(double seconds, Done done) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            turn(0.01);
        }
        return true;
    }

    void setParent(_XDisplay* display, unsigned long window) {
        display_ = display;
        parent_ = window;
    }

    size_t timers() const { return timers_.size(); }
    size_t eventHandlers() const { return handlers_.size(); }
    long timerTicks() const { return ticks_; }
    long descriptorCalls() const { return descriptorCalls_; }
    const std::vector<ViewRect>& resizeRequests() const { return resizes_; }

private:
    // One wait of at most `seconds` (less when a timer is due first), then what is due.
    void turn(double seconds);

    struct Timer {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };
    struct Handler {
        Linux::IEventHandler* handler;
        int fd;
    };
    std::vector<Timer> timers_;
    std::vector<Handler> handlers_;
    std::vector<ViewRect> resizes_;
    long ticks_ = 0, descriptorCalls_ = 0;
    _XDisplay* display_ = nullptr;
    unsigned long parent_ = 0;
};

// A mapped top-level window of our own on `display`, for a view to embed into.
class ParentWindow {
public:
    ParentWindow(const std::string& display, int width, int height);
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    bool ok() const { return window_ != 0; }
    _XDisplay* display() const { return display_; }
    unsigned long window() const { return window_; }
    // What attached() takes on X11: the window id as the pointer's value.
    void* handle() const { return reinterpret_cast<void*>(window_); }
    // The child windows the view put in, and the first one's size (0 x 0 when none).
    std::vector<unsigned long> children() const;
    ViewRect childSize() const;

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

} // namespace zk::vst3::test
