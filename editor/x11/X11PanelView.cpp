#include "X11PanelView.h"

#include "Canvas.h"
#include "DisplayScale.h"
#include "TolvaLitePanel.h"
#include "X11Connection.h"

#include <cairo-xlib.h>
#include <cairo.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <zkplatform/Dispatch.h>

namespace zk::x11 {
namespace {

constexpr double kTickSeconds = 1.0 / 30.0;
constexpr const char* kTitle = "TolvaLite";
constexpr uint64_t kLargestXID = 0x1FFFFFFF; // resource IDs have 29 bits

void deleteView(void* view) {
    delete static_cast<X11PanelView*>(view);
}

uint32_t toPixels(double points, double backing) {
    const long pixels = std::lround(points * backing); // half away from zero
    return pixels < 1 ? 1u : static_cast<uint32_t>(pixels);
}

bool shiftHeld(unsigned int state) {
    return (state & ShiftMask) != 0;
}

} // namespace

// ---- Lifecycle ------------------------------------------------------------------------------

X11PanelView::X11PanelView(AudioUnit au) : X11PanelView(ui::makeTolvaLitePanel(au)) {}

X11PanelView::X11PanelView(plugin::ParameterSeam& seam)
    : X11PanelView(ui::makeTolvaLitePanel(seam)) {}

X11PanelView::X11PanelView(std::unique_ptr<ui::PanelController> panel) : pc_(std::move(panel)) {
    // Until a display is known the backing scale is a guess: the override, or the
    // controller's own starting value.
    if (const auto fixed = backingScaleOverride(std::getenv("ZK_BACKING_SCALE")))
        pc_->backingScale = *fixed;
    pc_->poll(); // the first draw shows the effect's current values
    // The controller lives inside this view, so the callback cannot outlive it.
    pc_->onResize = [this] { frameChanged(); };
}

X11PanelView::~X11PanelView() {
    detach(); // the timer and the surfaces exist only with a window
    ZKRunLoopRemoveSource(source_);
    x_.reset();
    pc_.reset(); // the controller goes with its view
}

void X11PanelView::destroy() {
    if (destroyRequested_) return;
    if (callbackDepth_ > 0) {
        // Called by the host from one of our callbacks: our own code is still on the stack.
        // Leave the window now, free the rest when the main loop next drains its queue.
        destroyRequested_ = true;
        detach();
        dispatch_async_f(dispatch_get_main_queue(), this, deleteView);
        return;
    }
    delete this;
}

void X11PanelView::setHost(const ZKAudioUnitViewHost* host) {
    host_ = host != nullptr ? *host : ZKAudioUnitViewHost{};
}

uint32_t X11PanelView::pixelWidth() const {
    return toPixels(pc_->frameSize().width, pc_->backingScale);
}

uint32_t X11PanelView::pixelHeight() const {
    return toPixels(pc_->frameSize().height, pc_->backingScale);
}

OSStatus X11PanelView::attach(uint64_t parent) {
    detach(); // a view already shown moves: its old window goes first
    if (!x_ || x_->broken()) {
        ZKRunLoopRemoveSource(source_);
        source_ = nullptr;
        x_ = X11Connection::open();
        if (!x_) return kZKViewErr_NoDisplay;
    }
    // The connection is a source of the runtime's loop only while that loop is the clock.
    if (clock_ == Clock::RunLoop && source_ == nullptr) {
        source_ =
            ZKRunLoopAddSource(x_->fd(), &X11PanelView::prepare, &X11PanelView::dispatch, this);
    } else if (clock_ == Clock::Host && source_ != nullptr) {
        ZKRunLoopRemoveSource(source_);
        source_ = nullptr;
    }
    Display* dpy = x_->display();

    adoptBackingScale();

    topLevel_ = parent == kZKViewTopLevel;
    if (parent > kLargestXID) return kZKViewErr_BadParent;
    const Window parentWindow = topLevel_ ? x_->root() : static_cast<Window>(parent);

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None; // nothing cleared before our copy: no flicker
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    if (x_->inputOpcode() < 0)
        attributes.event_mask |= ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
    x_->trap();
    XWindowAttributes parentAttributes{};
    const bool parentExists = XGetWindowAttributes(dpy, parentWindow, &parentAttributes) != 0;
    Window w = 0;
    if (parentExists)
        w = XCreateWindow(dpy, parentWindow, 0, 0, pixelWidth(), pixelHeight(), 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWBackPixmap | CWBitGravity | CWEventMask,
                          &attributes);
    const int error = x_->untrap();
    if (!parentExists || error == BadWindow) {
        if (w != 0 && error == 0) XDestroyWindow(dpy, w);
        return kZKViewErr_BadParent;
    }
    if (error != 0 || w == 0) return kZKViewErr_WindowFailed;
    window_ = w;
    XWindowAttributes own{};
    XGetWindowAttributes(dpy, w, &own);
    visual_ = own.visual;

    if (x_->inputOpcode() >= 0) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_ButtonPress);
        XISetMask(bits, XI_ButtonRelease);
        XISetMask(bits, XI_Motion);
        XISetMask(bits, XI_Enter);
        XISetMask(bits, XI_DeviceChanged);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(dpy, w, &mask, 1);
    }
    if (topLevel_) {
        XStoreName(dpy, w, kTitle);
        XChangeProperty(dpy, w, x_->netWmName, x_->utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(kTitle),
                        static_cast<int>(std::strlen(kTitle)));
        XClassHint hint{const_cast<char*>("tolvalite"), const_cast<char*>(kTitle)};
        XSetClassHint(dpy, w, &hint);
        Atom protocols[] = {x_->wmDeleteWindow};
        XSetWMProtocols(dpy, w, protocols, 1);
    }
    frameChanged(); // size hints, host's size
    XMapWindow(dpy, w);
    XFlush(dpy);

    // One refresh timer per view, whatever happened before.
    stopTimer();
    if (clock_ == Clock::RunLoop)
        timer_ = ZKRunLoopAddTimer(kTickSeconds, &X11PanelView::tick, this);
    else
        hostTicks_ = true;
    needsDisplay_ = true;
    return noErr;
}

void X11PanelView::detach() {
    if (window_ == 0) return;
    releaseSurfaces();
    if (x_ && !x_->broken()) {
        XDestroyWindow(x_->display(), window_);
        XSync(x_->display(), False); // gone for every other client when we return
    }
    windowGone();
}

void X11PanelView::windowGone() {
    window_ = 0;
    viewable_ = false;
    // A drag the window takes with it ends here: the host hears the end of its gesture.
    if (buttonDown_) {
        buttonDown_ = false;
        pc_->mouseUp();
    }
    releaseSurfaces();
    stopTimer();
    if (pc_->onDetach) pc_->onDetach();
}

bool X11PanelView::adoptBackingScale() {
    const double backing = hostBacking_ ? *hostBacking_ : x_->backingScale();
    if (backing == pc_->backingScale) return false;
    pc_->backingScale = backing;
    pc_->staticImage = ui::Bitmap(); // made again at the new resolution
    return true;
}

void X11PanelView::stopTimer() {
    ZKRunLoopRemoveTimer(timer_);
    timer_ = nullptr;
    hostTicks_ = false;
}

void X11PanelView::releaseSurfaces() {
    // Cairo frees a picture shared with the server only once it knows the server is done with
    // it (otherwise it parks it, and loses it when the connection closes): wait for that.
    if ((offscreen_ != nullptr || onscreen_ != nullptr) && x_ && !x_->broken())
        XSync(x_->display(), False);
    if (offscreen_ != nullptr) cairo_surface_destroy(offscreen_);
    if (onscreen_ != nullptr) cairo_surface_destroy(onscreen_);
    offscreen_ = onscreen_ = nullptr;
    offscreenCurrent_ = false;
}

bool X11PanelView::ensureSurfaces(int w, int h) {
    if (window_ == 0 || !x_ || x_->broken()) return false;
    if (onscreen_ == nullptr)
        onscreen_ =
            cairo_xlib_surface_create(x_->display(), window_, static_cast<Visual*>(visual_), w, h);
    else
        cairo_xlib_surface_set_size(onscreen_, w, h);
    if (offscreen_ == nullptr || offscreenW_ != w || offscreenH_ != h) {
        if (offscreen_ != nullptr) {
            XSync(x_->display(), False); // as in releaseSurfaces: else cairo parks and loses it
            cairo_surface_destroy(offscreen_);
        }
        // Made by the window's surface: in memory shared with the server where it offers that,
        // so the copy to the window moves no pixels through the connection.
        offscreen_ = cairo_surface_create_similar_image(onscreen_, CAIRO_FORMAT_RGB24, w, h);
        offscreenW_ = w;
        offscreenH_ = h;
        offscreenCurrent_ = false;
    }
    return cairo_surface_status(offscreen_) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_status(onscreen_) == CAIRO_STATUS_SUCCESS;
}

OSStatus X11PanelView::setScale(double scale) {
    if (!(scale >= 0.4 && scale <= 2.0)) return paramErr;
    pc_->scale = scale;
    frameChanged();
    return noErr;
}

void X11PanelView::setBackingScale(std::optional<double> scale) {
    hostBacking_ = scale;
    if (window_ != 0 && x_) {
        if (adoptBackingScale()) frameChanged();
    } else if (scale && *scale != pc_->backingScale) {
        pc_->backingScale = *scale; // the size a host asks for before attaching
        pc_->staticImage = ui::Bitmap();
    }
}

void X11PanelView::setVisible(bool visible) {
    if (window_ == 0 || !x_ || x_->broken()) return;
    if (visible)
        XMapWindow(x_->display(), window_);
    else
        XUnmapWindow(x_->display(), window_);
    XFlush(x_->display());
}

int X11PanelView::connectionDescriptor() const {
    return x_ && !x_->broken() ? x_->fd() : -1;
}

void X11PanelView::tellSize() {
    if (host_.sizeChanged == nullptr) return;
    ++callbackDepth_;
    host_.sizeChanged(host_.context, pixelWidth(), pixelHeight());
    --callbackDepth_;
}

void X11PanelView::frameChanged() {
    needsDisplay_ = true;
    if (window_ == 0 || !x_ || x_->broken()) return;
    Display* dpy = x_->display();
    const uint32_t w = pixelWidth(), h = pixelHeight();
    // The window's size is the panel's: the grip resizes it, a window manager must not, and an
    // embedding host's wrapper reads the same hints to size the widget it holds us in.
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PMinSize | PMaxSize | PBaseSize;
        hints->min_width = hints->max_width = hints->base_width = static_cast<int>(w);
        hints->min_height = hints->max_height = hints->base_height = static_cast<int>(h);
        XSetWMNormalHints(dpy, window_, hints);
        XFree(hints);
    }
    XResizeWindow(dpy, window_, w, h);
    tellSize();
}

// ---- Main loop ------------------------------------------------------------------------------

Boolean X11PanelView::prepare(void* self) {
    auto* view = static_cast<X11PanelView*>(self);
    if (!view->x_) return false;
    // The connection may break in any call to the server (in a host's call to us too): the
    // loss is handled here, before the loop waits, wherever it happened.
    if (!view->x_->broken() && view->needsDisplay_ && view->viewable_) view->draw();
    if (view->x_->broken()) {
        view->displayLost();
        return false;
    }
    Display* dpy = view->x_->display();
    XFlush(dpy);
    // Events Xlib already read (while waiting for a reply) never show on the descriptor.
    return XQLength(dpy) > 0;
}

void X11PanelView::dispatch(void* self) {
    auto* view = static_cast<X11PanelView*>(self);
    ++view->callbackDepth_;
    while (view->x_ && !view->x_->broken() && !view->destroyRequested_ &&
           XPending(view->x_->display()) > 0) {
        XEvent event;
        XNextEvent(view->x_->display(), &event);
        view->handle(event);
    }
    --view->callbackDepth_;
    if (view->x_ && view->x_->broken()) view->displayLost();
}

void X11PanelView::idle() {
    if (!hostTicks_ || window_ == 0 || destroyRequested_ || !x_) return;
    dispatch(this); // may lose the window: the host destroyed it, or the server went away
    if (!hostTicks_ || destroyRequested_) return;
    tick(this);
    prepare(this); // draws when asked to, flushes
}

void X11PanelView::displayLost() {
    // A dead connection's descriptor stays readable: off the loop, or the loop would spin.
    ZKRunLoopRemoveSource(source_);
    source_ = nullptr;
    if (window_ == 0) return;
    windowGone(); // no request reaches the server any more: nothing to destroy there
    // The host hears it as it hears a closed window: a top-level editor ends, an embedding
    // host drops the view. The process is the host's to end, never ours.
    if (host_.closeRequested != nullptr) {
        ++callbackDepth_;
        host_.closeRequested(host_.context);
        --callbackDepth_;
    }
}

void X11PanelView::tick(void* self) {
    auto* view = static_cast<X11PanelView*>(self);
    if (view->pc_->poll()) view->needsDisplay_ = true; // nothing else is redrawn on a tick
}

// ---- Events ---------------------------------------------------------------------------------

void X11PanelView::handle(XEvent& event) {
    if (event.type == GenericEvent) return handleInputEvent(event);
    if (event.type == PropertyNotify) {
        if (event.xproperty.atom == x_->resourceManager && window_ != 0 && adoptBackingScale())
            frameChanged();
        return;
    }
    if (window_ == 0 || event.xany.window != window_) return;
    switch (event.type) {
    case Expose:
        if (event.xexpose.count > 0) break;
        // A window uncovered: the last picture is enough when it is still current.
        if (offscreenCurrent_ && !needsDisplay_)
            present();
        else
            needsDisplay_ = true;
        break;
    case MapNotify:
        viewable_ = true;
        break;
    case UnmapNotify:
        viewable_ = false;
        break;
    case DestroyNotify:
        windowGone(); // the host destroyed its window and ours with it
        break;
    case ClientMessage:
        if (event.xclient.message_type == x_->wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == x_->wmDeleteWindow) {
            if (host_.closeRequested != nullptr) {
                ++callbackDepth_;
                host_.closeRequested(host_.context);
                --callbackDepth_;
            } else {
                detach();
            }
        }
        break;
    case ButtonPress:
        pointerPress(static_cast<int>(event.xbutton.button), event.xbutton.x, event.xbutton.y,
                     static_cast<uint32_t>(event.xbutton.time), shiftHeld(event.xbutton.state));
        break;
    case MotionNotify:
        pointerMotion(event.xmotion.x, event.xmotion.y, shiftHeld(event.xmotion.state));
        break;
    case ButtonRelease:
        pointerRelease(static_cast<int>(event.xbutton.button));
        break;
    default:
        break;
    }
}

void X11PanelView::handleInputEvent(XEvent& event) {
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.extension != x_->inputOpcode() || !XGetEventData(x_->display(), &cookie)) return;
    switch (cookie.evtype) {
    case XI_ButtonPress:
    case XI_ButtonRelease:
    case XI_Motion: {
        const auto* e = static_cast<const XIDeviceEvent*>(cookie.data);
        if (window_ == 0 || e->event != window_) break;
        const bool shift = shiftHeld(static_cast<unsigned>(e->mods.effective));
        // Emulated events stand for others we handle ourselves: wheel buttons emulated from
        // smooth scrolling, and valuator motion emulated from wheel buttons.
        const bool emulated = (e->flags & XIPointerEmulated) != 0;
        if (cookie.evtype == XI_ButtonPress) {
            if (!emulated)
                pointerPress(e->detail, e->event_x, e->event_y, static_cast<uint32_t>(e->time),
                             shift);
        } else if (cookie.evtype == XI_ButtonRelease) {
            if (!emulated) pointerRelease(e->detail);
        } else {
            if (buttonDown_) pointerMotion(e->event_x, e->event_y, shift);
            if (emulated) break;
            if (!smooth_.knows(e->deviceid)) learnScrollAxes(e->deviceid);
            const unsigned char* mask = e->valuators.mask;
            const double* value = e->valuators.values;
            for (int i = 0; i < e->valuators.mask_len * 8; ++i) {
                if (!XIMaskIsSet(mask, i)) continue;
                const double delta = smooth_.motion(e->deviceid, i, *value++);
                if (delta != 0) {
                    pc_->scroll(viewPoint(e->event_x, e->event_y), delta, shift);
                    needsDisplay_ = true;
                }
            }
        }
        break;
    }
    case XI_Enter:
        smooth_.resetPositions(); // the valuators moved while the pointer was elsewhere
        break;
    case XI_DeviceChanged: {
        const auto* e = static_cast<const XIDeviceChangedEvent*>(cookie.data);
        smooth_.forgetDevice(e->deviceid);
        break;
    }
    default:
        break;
    }
    XFreeEventData(x_->display(), &cookie);
}

void X11PanelView::learnScrollAxes(int device) {
    std::vector<SmoothScroll::Axis> axes;
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(x_->display(), device, &count);
    for (int d = 0; info != nullptr && d < count; ++d) {
        for (int k = 0; k < info[d].num_classes; ++k) {
            if (info[d].classes[k]->type != XIScrollClass) continue;
            const auto* s = reinterpret_cast<const XIScrollClassInfo*>(info[d].classes[k]);
            axes.push_back({s->number, s->increment, s->scroll_type == XIScrollTypeVertical});
        }
    }
    if (info != nullptr) XIFreeDeviceInfo(info);
    smooth_.setAxes(device, std::move(axes)); // also remembers a device with none
}

CGPoint X11PanelView::viewPoint(double x, double y) const {
    return {x / pc_->backingScale, y / pc_->backingScale};
}

void X11PanelView::pointerPress(int button, double x, double y, uint32_t time, bool shift) {
    const CGPoint p = viewPoint(x, y);
    switch (button) {
    case Button1:
        buttonDown_ = true;
        pc_->mouseDown(p, clicks_.press(time, x, y), shift);
        break;
    case Button4: // a plain wheel: one line per notch
        pc_->scroll(p, 1.0, shift);
        break;
    case Button5:
        pc_->scroll(p, -1.0, shift);
        break;
    default:
        return;
    }
    needsDisplay_ = true;
}

void X11PanelView::pointerMotion(double x, double y, bool shift) {
    if (!buttonDown_) return;
    pc_->mouseDragged(viewPoint(x, y), shift);
    needsDisplay_ = true;
}

void X11PanelView::pointerRelease(int button) {
    if (button != Button1 || !buttonDown_) return;
    buttonDown_ = false;
    pc_->mouseUp();
    needsDisplay_ = true;
}

// ---- Drawing --------------------------------------------------------------------------------

void X11PanelView::displayNow() {
    if (window_ != 0 && x_ && !x_->broken()) {
        draw();
        XSync(x_->display(), False); // the server has the picture when this returns
    }
}

void X11PanelView::draw() {
    needsDisplay_ = false;
    const int w = static_cast<int>(pixelWidth()), h = static_cast<int>(pixelHeight());
    offscreenCurrent_ = false;
    if (!ensureSurfaces(w, h)) return;
    cairo_t* cr = cairo_create(offscreen_);
    cairo_scale(cr, pc_->backingScale, pc_->backingScale); // view points to device pixels
    {
        ui::Canvas canvas(cr);
        ui::CanvasScope scope(canvas);
        pc_->draw();
    }
    cairo_destroy(cr);
    cairo_surface_flush(offscreen_);
    offscreenCurrent_ = true;
    ++draws_;
    present();
}

void X11PanelView::present() {
    if (window_ == 0 || offscreen_ == nullptr || onscreen_ == nullptr || !x_ || x_->broken())
        return;
    cairo_t* cr = cairo_create(onscreen_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, offscreen_, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(onscreen_);
}

} // namespace zk::x11
