// The views' connection to the X server: the display named by $DISPLAY, the input extension
// when it can scroll smoothly, the atoms the views use and an error trap. A broken connection
// (the server went away) marks itself and is never used again; no Xlib error ends the process.
//
// All the views of a process on one display share one connection: an X server takes a bounded
// number of clients (256 by default) for the whole display, and a host with many panels open
// must not use them up. The connection reads the server's events and keeps each in a queue of
// the window it is for, so each view handles its own events, in its own time, on its own
// clock. Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

struct _XDisplay;
union _XEvent;

namespace zk::x11 {

class X11Connection {
public:
    // The process's live connection to $DISPLAY, opened when there is none (or only a broken
    // one); it closes when its last holder lets it go. Null when the display cannot be opened.
    static std::shared_ptr<X11Connection> shared();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    _XDisplay* display() const { return dpy_; }
    int fd() const;
    unsigned long root() const;
    // True once the connection to the server broke. From then on no call waits for the server:
    // Xlib returns at once and every request counts as done (see onIOError).
    bool broken() const { return broken_.load(std::memory_order_relaxed); }
    // The input extension's major opcode when it offers smooth scrolling (2.1 or later), or -1.
    int inputOpcode() const { return xiOpcode_; }

    // Device pixels per view point: ZK_BACKING_SCALE when set and valid, else Xft.dpi / 96.
    double backingScale() const;
    // The size in pixels of the screen's work area (what the desktop's panels leave, from the
    // window manager's _NET_WORKAREA), or of the whole screen when no window manager says.
    void workArea(int& width, int& height) const;

    // Protocol errors on this connection are recorded, never fatal. Between trap() and
    // untrap() the first error code is kept; untrap() syncs with the server and returns it
    // (0 when the requests succeeded).
    void trap();
    int untrap();

    // Events for `window` are kept for it from now on / no longer (its queue is dropped).
    void listen(unsigned long window);
    void forget(unsigned long window);
    // Reads what the server has sent, without waiting, into the windows' queues.
    void pump();
    // Whether events wait: in Xlib's queue (not yet pumped) or in `window`'s.
    bool pending(unsigned long window) const;
    // Takes the next event queued for `window`; false when none. The input extension's events
    // come with their data (cookie.data); release() frees it once the event is handled.
    bool next(unsigned long window, _XEvent& event);
    void release(_XEvent& event);
    // How often the desktop's resources (RESOURCE_MANAGER: its resolution) and the input
    // devices have changed since the connection opened: a view compares with what it saw.
    uint64_t resourceChanges() const { return resourceChanges_; }
    uint64_t deviceChanges() const { return deviceChanges_; }

    unsigned long wmProtocols = 0, wmDeleteWindow = 0, netWmName = 0, utf8String = 0,
                  resourceManager = 0, netWorkArea = 0;

private:
    X11Connection() = default;
    static std::unique_ptr<X11Connection> open();
    void route(_XEvent& event);
    static int onError(_XDisplay* dpy, void* event);
    static void onIOError(_XDisplay* dpy, void* self);

    _XDisplay* dpy_ = nullptr;
    int xiOpcode_ = -1;
    std::atomic<bool> broken_{false};
    bool trapping_ = false;
    int trapped_ = 0;
    std::string name_; // $DISPLAY when opened
    std::unordered_map<unsigned long, std::deque<_XEvent>> queues_;
    uint64_t resourceChanges_ = 0, deviceChanges_ = 0;
};

} // namespace zk::x11
