// The TolvaLite panel as an X11 view: a thin shell around the panel's controller. It builds
// the panel, keeps an X window of its own (inside a host's window or top-level) while it is
// attached, turns pointer events into controller calls, runs the 1/30 s refresh timer on the
// runtime's main loop and draws the whole panel through the controller off-screen, then copies
// it to the window in one piece.
//
// States: created without a window -> attached (window, timer running) -> detached (no window,
// no timer; attach again at will) -> destroyed. Main thread only. By default the view lives on
// the runtime's main loop (zkplatform/RunLoop.h): its connection is a source there, and it
// draws just before the loop waits, so any number of repaint requests in one pass cost one
// draw. A host with a loop of its own (an LV2 host calling its UI's idle function) drives the
// view instead: it picks the host clock before attaching and calls idle() about 30 times a
// second; the view then adds nothing to the runtime's loop.
#pragma once

#include "PanelController.h"
#include "PointerInput.h"

#include <zkplatform/AudioUnitView.h>
#include <zkplatform/RunLoop.h>

#include <cstdint>
#include <memory>
#include <optional>

typedef struct _cairo_surface cairo_surface_t;
union _XEvent;

namespace zk::x11 {

class X11Connection;

class X11PanelView {
public:
    // The panel for `au` (not owned): theme, controller, controls, frame; no display needed.
    explicit X11PanelView(AudioUnit au);
    // The panel over a plug-in format's seam (not owned; it must outlive the view).
    explicit X11PanelView(plugin::ParameterSeam& seam);
    ~X11PanelView();
    X11PanelView(const X11PanelView&) = delete;
    X11PanelView& operator=(const X11PanelView&) = delete;

    // Frees the view. Called from inside one of the view's host callbacks (a host that closes
    // the editor from closeRequested), it detaches at once and frees the rest through the
    // main queue, once the view's own code has left the stack.
    void destroy();

    void setHost(const ZKAudioUnitViewHost* host);

    // Who gives the view its time: the runtime's main loop (a source and a 1/30 s timer there),
    // or its host through idle(). Takes effect at the next attach.
    enum class Clock { RunLoop, Host };
    void setClock(Clock clock) { clock_ = clock; }
    // [host clock] One pass of what the main loop would do while the view has a window: handle
    // the window events that arrived, poll the effect (the refresh tick), draw when anything
    // changed and flush. Does nothing without a window or on the runtime's clock.
    void idle();
    // `parent` is an XID or kZKViewTopLevel. Errors: kZKViewErr_NoDisplay, _BadParent,
    // _WindowFailed; the view is then left without a window.
    OSStatus attach(uint64_t parent);
    void detach();
    uint64_t window() const { return window_; }
    // Window size in device pixels (the frame times the backing scale, rounded).
    uint32_t pixelWidth() const;
    uint32_t pixelHeight() const;
    // paramErr outside 0.4 ... 2.0. The user's saved scale is left alone.
    OSStatus setScale(double scale);
    // The backing scale a host states for its window (its content scale), instead of the
    // display's own; nothing returns to the display's. Takes effect at once when attached.
    void setBackingScale(std::optional<double> scale);
    // Maps or unmaps the window (a host that hides its editor without destroying it).
    void setVisible(bool visible);
    // The X connection's descriptor, for a host that watches it; -1 without a connection.
    int connectionDescriptor() const;
    uint64_t drawCount() const { return draws_; }

    ui::PanelController& controller() { return *pc_; }
    // Draws now (when the view has a window), copies to the window and waits until the server
    // has it: measurements.
    void displayNow();

private:
    explicit X11PanelView(std::unique_ptr<ui::PanelController> panel);

    static Boolean prepare(void* self);
    static void dispatch(void* self);
    static void tick(void* self);

    void handle(_XEvent& event);
    void handleInputEvent(_XEvent& event);
    void pointerPress(int button, double x, double y, uint32_t time, bool shift);
    void pointerMotion(double x, double y, bool shift);
    void pointerRelease(int button);
    void learnScrollAxes(int device);
    void noticeConnectionChanges();
    CGPoint viewPoint(double x, double y) const;

    void frameChanged();      // scale or backing scale changed: resize the window, redraw
    void windowGone();        // the window was destroyed (by us or by the host's parent going)
    void displayLost();       // the server went away: off the loop, no window, host told
    bool adoptBackingScale(); // takes the display's backing scale: true when it changed
    void fitToScreen();       // the grip's largest scale, and the scale, within the work area
    void stopTimer();
    void draw();
    void present();
    void releaseSurfaces();
    bool ensureSurfaces(int width, int height); // false: nothing to draw into
    void tellSize();

    std::unique_ptr<ui::PanelController> pc_;
    std::shared_ptr<X11Connection> x_; // shared by every view of the process on its display
    ZKRunLoopSourceRef source_ = nullptr;
    ZKRunLoopTimerRef timer_ = nullptr;
    ZKAudioUnitViewHost host_{};
    std::optional<double> hostBacking_; // the host's content scale, when it states one
    Clock clock_ = Clock::RunLoop;
    bool hostTicks_ = false; // attached on the host clock: idle() ticks

    unsigned long window_ = 0;
    void* visual_ = nullptr; // the window's Visual
    bool topLevel_ = false;
    bool viewable_ = false; // mapped: drawing reaches the screen
    bool needsDisplay_ = false;
    cairo_surface_t* onscreen_ = nullptr;  // the window
    cairo_surface_t* offscreen_ = nullptr; // the panel at device pixels, made by onscreen_
    int offscreenW_ = 0, offscreenH_ = 0;
    bool offscreenCurrent_ = false; // holds the last draw at the window's size
    uint64_t draws_ = 0;

    ClickCounter clicks_;
    SmoothScroll smooth_;
    bool buttonDown_ = false;
    uint64_t seenResourceChanges_ = 0, seenDeviceChanges_ = 0; // of the connection

    int callbackDepth_ = 0;
    bool destroyRequested_ = false;
};

} // namespace zk::x11
