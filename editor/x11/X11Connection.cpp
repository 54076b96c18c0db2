#include "X11Connection.h"

#include "DisplayScale.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zk::x11 {
namespace {

// Xlib's error handler is one per process: ours chains to whatever was installed before for
// displays that are not ours (a host's own), so the host sees its errors as before.
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIOHandler = nullptr;
bool handlerInstalled = false;
std::vector<X11Connection*> connections; // main thread only
// The shared connection of each display name; a broken one gives way to a new one.
std::vector<std::weak_ptr<X11Connection>> sharedConnections;

std::string displayName() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

} // namespace

std::shared_ptr<X11Connection> X11Connection::shared() {
    const std::string name = displayName();
    std::erase_if(sharedConnections, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : sharedConnections)
        if (auto live = weak.lock(); live && !live->broken() && live->name_ == name) return live;
    std::shared_ptr<X11Connection> fresh = open();
    if (!fresh) return nullptr;
    fresh->name_ = name;
    sharedConnections.push_back(fresh);
    return fresh;
}

int X11Connection::onError(_XDisplay* dpy, void* event) {
    for (X11Connection* c : connections) {
        if (c->dpy_ != dpy) continue;
        if (c->trapping_ && c->trapped_ == 0)
            c->trapped_ = static_cast<XErrorEvent*>(event)->error_code;
        return 0; // ours: recorded (when trapped) and otherwise ignored
    }
    return previousHandler ? previousHandler(dpy, static_cast<XErrorEvent*>(event)) : 0;
}

void X11Connection::onIOError(_XDisplay* dpy, void* self) {
    // Returning here instead of exiting leaves the display unusable but the process alive.
    // Runs inside Xlib, holding the display: only marks, calls nothing.
    static_cast<X11Connection*>(self)->broken_.store(true, std::memory_order_relaxed);
    // Xlib, once broken, returns from every read at once without news from the server, so code
    // that waits until the server has processed a request would loop forever: Cairo does, before
    // it draws again into an image it shares with the server. No server will read anything
    // again, so every request sent, and any sent later, counts as processed: the number is put
    // a quarter of the sequence range ahead, which sequence comparisons (modular, half the
    // range each way) read as past for requests both before and after it.
    auto* display = reinterpret_cast<_XPrivDisplay>(dpy);
    display->last_request_read = display->request + (~0UL >> 2);
}

std::unique_ptr<X11Connection> X11Connection::open() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return nullptr;
    std::unique_ptr<X11Connection> c(new X11Connection);
    c->dpy_ = dpy;
    if (!handlerInstalled) {
        previousHandler = XSetErrorHandler(
            [](Display* d, XErrorEvent* e) { return X11Connection::onError(d, e); });
        // Xlib's own handler of a broken connection ends the process; for our connections it
        // returns, and the display's exit handler below marks the connection broken instead.
        previousIOHandler = XSetIOErrorHandler([](Display* d) {
            for (const X11Connection* each : connections)
                if (each->display() == d) return 0;
            return previousIOHandler ? previousIOHandler(d) : 0;
        });
        handlerInstalled = true;
    }
    connections.push_back(c.get());
    XSetIOErrorExitHandler(dpy, &X11Connection::onIOError, c.get());

    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error)) {
        int major = 2, minor = 2;
        if (XIQueryVersion(dpy, &major, &minor) == Success && (major > 2 || minor >= 1))
            c->xiOpcode_ = opcode;
    }
    c->wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    c->wmDeleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    c->netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    c->utf8String = XInternAtom(dpy, "UTF8_STRING", False);
    c->resourceManager = XInternAtom(dpy, "RESOURCE_MANAGER", False);
    c->netWorkArea = XInternAtom(dpy, "_NET_WORKAREA", False);
    // Hear when the desktop changes its resolution (xrdb rewrites RESOURCE_MANAGER).
    XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
    return c;
}

X11Connection::~X11Connection() {
    for (auto& [window, queue] : queues_)
        for (XEvent& event : queue)
            release(event);
    std::erase(connections, this);
    XCloseDisplay(dpy_);
}

void X11Connection::listen(unsigned long window) {
    queues_[window];
}

void X11Connection::forget(unsigned long window) {
    const auto it = queues_.find(window);
    if (it == queues_.end()) return;
    for (XEvent& event : it->second)
        release(event);
    queues_.erase(it);
}

void X11Connection::pump() {
    if (broken()) return;
    // XPending reads what the socket holds without blocking.
    while (!broken() && XPending(dpy_) > 0) {
        XEvent event;
        XNextEvent(dpy_, &event);
        route(event);
    }
}

void X11Connection::route(XEvent& event) {
    unsigned long window = 0;
    if (event.type == GenericEvent) {
        XGenericEventCookie& cookie = event.xcookie;
        // The data must be claimed before the next event is read; it stays until released.
        if (cookie.extension != xiOpcode_ || !XGetEventData(dpy_, &cookie)) return;
        switch (cookie.evtype) {
        case XI_ButtonPress:
        case XI_ButtonRelease:
        case XI_Motion:
            window = static_cast<const XIDeviceEvent*>(cookie.data)->event;
            break;
        case XI_Enter:
            window = static_cast<const XIEnterEvent*>(cookie.data)->event;
            break;
        case XI_DeviceChanged:
            ++deviceChanges_;
            break;
        default:
            break;
        }
    } else if (event.type == PropertyNotify) {
        if (event.xproperty.atom == resourceManager) ++resourceChanges_;
        return;
    } else {
        window = event.xany.window;
    }
    const auto it = window != 0 ? queues_.find(window) : queues_.end();
    if (it == queues_.end()) {
        release(event); // for no window of ours (any more)
        return;
    }
    it->second.push_back(event);
}

bool X11Connection::pending(unsigned long window) const {
    if (!broken() && XQLength(dpy_) > 0) return true;
    const auto it = queues_.find(window);
    return it != queues_.end() && !it->second.empty();
}

bool X11Connection::next(unsigned long window, XEvent& event) {
    const auto it = queues_.find(window);
    if (it == queues_.end() || it->second.empty()) return false;
    event = it->second.front();
    it->second.pop_front();
    return true;
}

void X11Connection::release(XEvent& event) {
    if (event.type == GenericEvent && event.xcookie.data != nullptr) {
        XFreeEventData(dpy_, &event.xcookie);
        event.xcookie.data = nullptr;
    }
}

int X11Connection::fd() const {
    return ConnectionNumber(dpy_);
}

unsigned long X11Connection::root() const {
    return DefaultRootWindow(dpy_);
}

double X11Connection::backingScale() const {
    if (const auto fixed = backingScaleOverride(std::getenv("ZK_BACKING_SCALE"))) return *fixed;
    // Read the property itself: XResourceManagerString keeps the text of the connection's start.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    double scale = 1.0;
    if (!broken_ &&
        XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), resourceManager, 0, 1 << 16, False,
                           XA_STRING, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8)
        scale =
            backingScaleFromResources(std::string_view(reinterpret_cast<const char*>(data), count));
    if (data != nullptr) XFree(data);
    return scale;
}

void X11Connection::workArea(int& width, int& height) const {
    width = DisplayWidth(dpy_, DefaultScreen(dpy_));
    height = DisplayHeight(dpy_, DefaultScreen(dpy_));
    if (broken_) return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // x, y, width, height per desktop; the first desktop's stands for all.
    if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), netWorkArea, 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count >= 4) {
        const auto* area = reinterpret_cast<const long*>(data); // Xlib hands 32-bit items as long
        if (area[2] > 0 && area[3] > 0) {
            width = static_cast<int>(std::min<long>(area[2], width));
            height = static_cast<int>(std::min<long>(area[3], height));
        }
    }
    if (data != nullptr) XFree(data);
}

void X11Connection::trap() {
    if (broken_) return;
    XSync(dpy_, False); // errors of earlier requests are not this trap's
    trapping_ = true;
    trapped_ = 0;
}

int X11Connection::untrap() {
    if (!broken_) XSync(dpy_, False);
    trapping_ = false;
    if (broken_) return BadImplementation;
    return trapped_;
}

} // namespace zk::x11
