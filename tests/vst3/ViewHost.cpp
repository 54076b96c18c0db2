#include "ViewHost.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

namespace zk::vst3::test {

tresult ViewFrame::resizeView(IPlugView* view, ViewRect* newSize) noexcept {
    if (view == nullptr || newSize == nullptr) return kInvalidArgument;
    try {
        resizes_.push_back(*newSize);
    } catch (...) {
        return kOutOfMemory;
    }
    if (display_ != nullptr && parent_ != 0 && newSize->width() > 0 && newSize->height() > 0) {
        XResizeWindow(display_, parent_, static_cast<unsigned>(newSize->width()),
                      static_cast<unsigned>(newSize->height()));
        XSync(display_, False);
    }
    view->onSize(newSize);
    return kResultTrue;
}

tresult ViewFrame::registerEventHandler(Linux::IEventHandler* handler,
                                        Linux::FileDescriptor fd) noexcept {
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    try {
        handlers_.push_back({handler, fd});
    } catch (...) {
        return kOutOfMemory;
    }
    handler->addRef();
    return kResultTrue;
}

tresult ViewFrame::unregisterEventHandler(Linux::IEventHandler* handler) noexcept {
    bool found = false;
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        if (it->handler == handler) {
            it = handlers_.erase(it);
            handler->release();
            found = true;
        } else {
            ++it;
        }
    }
    return found ? kResultTrue : kInvalidArgument;
}

tresult ViewFrame::registerTimer(Linux::ITimerHandler* handler,
                                 Linux::TimerInterval milliseconds) noexcept {
    if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
    const auto interval = std::chrono::milliseconds(milliseconds);
    try {
        timers_.push_back({handler, interval, std::chrono::steady_clock::now() + interval});
    } catch (...) {
        return kOutOfMemory;
    }
    handler->addRef();
    return kResultTrue;
}

tresult ViewFrame::unregisterTimer(Linux::ITimerHandler* handler) noexcept {
    bool found = false;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->handler == handler) {
            it = timers_.erase(it);
            handler->release();
            found = true;
        } else {
            ++it;
        }
    }
    return found ? kResultTrue : kInvalidArgument;
}

void ViewFrame::runFor(double seconds) {
    runUntil(seconds, [] { return false; });
}

void ViewFrame::turn(double seconds) {
    using Clock = std::chrono::steady_clock;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(seconds));
    const auto now = Clock::now();
    for (const Timer& t : timers_)
        wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::max(t.due - now, Clock::duration::zero())));
    std::vector<pollfd> fds;
    for (const Handler& h : handlers_)
        fds.push_back({h.fd, POLLIN, 0});
    poll(fds.data(), fds.size(), static_cast<int>(wait.count()));

    // A handler may unregister itself or another from its call: each is served only while it
    // is still registered.
    for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        const auto it = std::find_if(handlers_.begin(), handlers_.end(),
                                     [&](const Handler& h) { return h.fd == p.fd; });
        if (it == handlers_.end()) continue;
        ++descriptorCalls_;
        it->handler->onFDIsSet(p.fd);
    }
    std::vector<Linux::ITimerHandler*> due;
    for (Timer& t : timers_)
        if (t.due <= Clock::now()) {
            due.push_back(t.handler);
            t.due = Clock::now() + t.interval;
        }
    for (Linux::ITimerHandler* handler : due) {
        const bool registered = std::any_of(timers_.begin(), timers_.end(),
                                            [&](const Timer& t) { return t.handler == handler; });
        if (!registered) continue;
        ++ticks_;
        handler->onTimer();
    }
}

ParentWindow::ParentWindow(const std::string& display, int width, int height) {
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) return;
    window_ =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
}

ParentWindow::~ParentWindow() {
    if (display_ == nullptr) return;
    if (window_ != 0) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

std::vector<unsigned long> ParentWindow::children() const {
    std::vector<unsigned long> out;
    if (window_ == 0) return out;
    XSync(display_, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window_, &root, &parent, &children, &count) != 0)
        out.assign(children, children + count);
    if (children != nullptr) XFree(children);
    return out;
}

ViewRect ParentWindow::childSize() const {
    const std::vector<unsigned long> kids = children();
    XWindowAttributes a{};
    if (kids.empty() || XGetWindowAttributes(display_, kids.front(), &a) == 0) return {};
    return ViewRect{0, 0, a.width, a.height};
}

} // namespace zk::vst3::test
