// One view's connection to the X server: the display named by $DISPLAY, the input extension
// when it can scroll smoothly, the atoms the view uses and an error trap. A broken connection
// (the server went away) marks itself and is never used again; no Xlib error ends the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct _XDisplay;

namespace zk::x11 {

class X11Connection {
public:
    // Null when the display cannot be opened.
    static std::unique_ptr<X11Connection> open();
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

    // Protocol errors on this connection are recorded, never fatal. Between trap() and
    // untrap() the first error code is kept; untrap() syncs with the server and returns it
    // (0 when the requests succeeded).
    void trap();
    int untrap();

    unsigned long wmProtocols = 0, wmDeleteWindow = 0, netWmName = 0, utf8String = 0,
                  resourceManager = 0;

private:
    X11Connection() = default;
    static int onError(_XDisplay* dpy, void* event);
    static void onIOError(_XDisplay* dpy, void* self);

    _XDisplay* dpy_ = nullptr;
    int xiOpcode_ = -1;
    std::atomic<bool> broken_{false};
    bool trapping_ = false;
    int trapped_ = 0;
};

} // namespace zk::x11
