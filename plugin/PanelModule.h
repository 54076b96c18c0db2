/* The panel as a loadable module, for the plug-in formats whose binary may name no library but
   the C library and libm (CLAP, VST3): the window system, Cairo and the fonts come with the
   module, which the plug-in loads from beside itself when the host asks for its editor. A plain
   C interface, versioned, so that a module and a plug-in of different builds refuse each other
   instead of crashing.

   Threads: every function and callback here is for the host's main (UI) thread. */
#ifndef ZK_PANEL_MODULE_H
#define ZK_PANEL_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kZKPanelModuleVersion = 1 };

typedef struct ZKPanel ZKPanel;

/* What the plug-in gives its panel. Every member but `context` must be set. */
typedef struct ZKPanelHost {
    void* context;
    /* The current value of a parameter of the table (plugin/Parameters.h). */
    float (*value)(void* context, uint32_t id);
    /* Blocks processed so far (wraps) and whether the host's bypass is on; false while nothing
       is known. */
    int (*activity)(void* context, uint32_t* processedBlocks, int* bypassed);
    /* The user's edits: a knob's new value, framed by the begin (1) and end (0) of a gesture. */
    void (*edit)(void* context, uint32_t id, float value);
    void (*gesture)(void* context, uint32_t id, int begin);
    /* The panel wants a new size (device pixels): the user dragged its grip. */
    void (*resize)(void* context, uint32_t width, uint32_t height);
} ZKPanelHost;

typedef struct ZKPanelModule {
    uint32_t version; /* kZKPanelModuleVersion */
    /* A panel without a window (no display needed yet), its fonts from `resourcesFolder`; null
       when it cannot be made. The host record is copied. */
    ZKPanel* (*create)(const ZKPanelHost* host, const char* resourcesFolder);
    /* Shows the panel inside the X11 window `parent`; 0, or the view's error number. */
    int32_t (*attach)(ZKPanel* panel, uint64_t parent);
    /* One pass: window events, the poll of the values, a draw when anything changed. Call it
       about 30 times a second, and when the connection's descriptor is readable. */
    void (*idle)(ZKPanel* panel);
    /* The descriptor of the panel's X connection, or -1 while it has none. */
    int (*connection)(ZKPanel* panel);
    /* The window's X id, or 0 while it has none (the display went away, or not attached). */
    uint64_t (*window)(ZKPanel* panel);
    /* The window's size in device pixels. */
    void (*size)(ZKPanel* panel, uint32_t* width, uint32_t* height);
    /* The host's content scale (device pixels per point; 0 for the display's own). */
    void (*setContentScale)(ZKPanel* panel, double scale);
    /* The size nearest (width, height) the panel can take (it keeps its proportions, within its
       smallest and largest scale), and taking it. */
    void (*constrain)(ZKPanel* panel, uint32_t* width, uint32_t* height);
    int32_t (*setSize)(ZKPanel* panel, uint32_t width, uint32_t height);
    void (*setVisible)(ZKPanel* panel, int visible);
    /* Releases every gesture the user holds (the panel goes away mid-drag), takes the window
       down and frees the panel. */
    void (*destroy)(ZKPanel* panel);
} ZKPanelModule;

/* The module's one export. */
typedef const ZKPanelModule* (*ZKPanelModuleEntry)(void);
#define ZK_PANEL_MODULE_ENTRY "zk_panel_module"

#ifdef __cplusplus
}
#endif

#endif
