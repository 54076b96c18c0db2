// Editors on Linux. A unit names its editor in kAudioUnitProperty_CocoaUI: the bundle's root
// folder and the name of a view factory, a C record that the bundle's executable exports under
// that name. The host resolves the record and asks it for views; a view is an X11 window of
// its own, placed inside a window the host gives (by its XID) or top-level.
//
// Threads: every operation and callback here is [main-thread]. A view lives on the runtime's
// main loop (RunLoop.h): its window events and its refresh timer are sources and timers there,
// so the host must run ZKRunLoopRun (or the views never draw).
#pragma once

#include "zkplatform/AudioUnit.h"
#include "zkplatform/CoreGraphics.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZKAudioUnitView* ZKAudioUnitViewRef;

// What the host hears from a view. Every member may be null.
typedef struct ZKAudioUnitViewHost {
    void* context;
    // The view's window changed size (device pixels): on attach, when the user drags the
    // view's resize grip, when the display's scale changes. An embedding host resizes the
    // container it made to match.
    void (*sizeChanged)(void* context, UInt32 width, UInt32 height);
    // The user asked the window manager to close the view's top-level window. The view stays
    // as it is: the host decides (usually it destroys the view). Without this callback the
    // view detaches itself. Also called when the X server went away (the view has lost its
    // window already and draws no more; a new attach opens the display again).
    void (*closeRequested)(void* context);
} ZKAudioUnitViewHost;

// `attach`'s parent for a top-level window of the view's own.
enum : UInt64 { kZKViewTopLevel = 0 };

// Failures of `attach` and `setScale` besides paramErr.
enum : OSStatus {
    kZKViewErr_NoDisplay = -66720,   // the X display cannot be opened
    kZKViewErr_BadParent = -66721,   // the parent window does not exist on that display
    kZKViewErr_WindowFailed = -66722 // the window system refused to make the window
};

// The view factory record, interface version 0. Every operation takes the view it made and
// ignores a null one.
typedef struct ZKAudioUnitViewFactory {
    UInt32 interfaceVersion; // 0
    const char* description; // the maker's name, UTF-8
    // A new view on the unit, without a window (no display is needed yet); null on failure.
    // The preferred size in points may be ignored.
    ZKAudioUnitViewRef (*uiViewForAudioUnit)(AudioUnit unit, CGSize preferredSize);
    // Replaces the host callbacks (copied; null clears them).
    void (*setHost)(ZKAudioUnitViewRef view, const ZKAudioUnitViewHost* host);
    // Shows the view inside the X11 window `parentWindow` (an XID on the display named by
    // $DISPLAY), or in a top-level window with kZKViewTopLevel. A view already shown moves:
    // its old window goes first. Starts the view's refresh timer (a view has at most one).
    OSStatus (*attach)(ZKAudioUnitViewRef view, UInt64 parentWindow);
    // Takes the view out of its window: the window goes, the refresh timer stops, the view
    // keeps its state and can be attached again. Nothing happens without a window.
    void (*detach)(ZKAudioUnitViewRef view);
    // The view's X11 window, or 0 while it has none.
    UInt64 (*window)(ZKAudioUnitViewRef view);
    // The window's size in device pixels: the view's frame in points times the display's
    // backing scale, each rounded. Before the first attach the backing scale is not known yet
    // and the size is a guess that `sizeChanged` corrects.
    void (*getSize)(ZKAudioUnitViewRef view, UInt32* outWidth, UInt32* outHeight);
    // Sets the UI scale for this view (paramErr outside 0.4 to 2.0), resizing its window; the
    // user's saved scale is left alone.
    OSStatus (*setScale)(ZKAudioUnitViewRef view, Float64 scale);
    // How many times the view has drawn its whole panel (tests and measurements).
    UInt64 (*drawCount)(ZKAudioUnitViewRef view);
    // Detaches the view if needed and frees it. The handle is invalid afterwards.
    void (*destroy)(ZKAudioUnitViewRef view);
} ZKAudioUnitViewFactory;

// ---- Opening an editor (the host runtime) --------------------------------------------------
// `ZKAudioUnitEditorOpen`'s parent for a view that gets no window yet.
enum : UInt64 { kZKEditorNoWindow = ~(UInt64)0 };

// Failures of ZKAudioUnitEditorOpen besides paramErr, memFullErr, the bundle errors of
// ZKBundleOpen (-43 kZKBundleErr_NotFound, kZKBundleErr_BadManifest, kZKBundleErr_LoadFailed:
// the editor's bundle cannot be opened) and the view errors above.
enum : OSStatus {
    kZKEditorErr_NoViewFactory = -66710,  // the unit names no view factory
    kZKEditorErr_FactoryMissing = -66711, // the bundle's executable does not define that name
    kZKEditorErr_BadFactory = -66712,     // the record is of another interface version or lacks
                                          // an operation
    kZKEditorErr_ViewFailed = -66713      // the factory made no view
};

// An open editor: the factory record (owned by the bundle, which stays loaded) and the view.
typedef struct ZKAudioUnitEditor {
    const ZKAudioUnitViewFactory* factory;
    ZKAudioUnitViewRef view;
} ZKAudioUnitEditor;

// [main-thread] Reads the unit's kAudioUnitProperty_CocoaUI, opens the bundle it names, finds
// the view factory there, makes a view, installs `host` (may be null) and attaches the view
// to `parentWindow` (an XID, kZKViewTopLevel, or kZKEditorNoWindow to leave it without a
// window). On failure nothing is left open, `*outEditor` is zeroed and
// ZKAudioUnitEditorLastError() says what failed in one line.
OSStatus ZKAudioUnitEditorOpen(AudioUnit unit, UInt64 parentWindow, const ZKAudioUnitViewHost* host,
                               ZKAudioUnitEditor* outEditor);
// [main-thread] Destroys the view and zeroes the record. A zeroed record is ignored.
void ZKAudioUnitEditorClose(ZKAudioUnitEditor* editor);
// [calling thread] The message of this thread's last failed runtime call, or "".
const char* ZKAudioUnitEditorLastError(void);

#ifdef __cplusplus
}
#endif
