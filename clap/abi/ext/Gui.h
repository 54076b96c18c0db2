// clap.gui: the plug-in's panel. On X11 the panel is embedded: the host creates it, tells it
// the scale, asks its size, gives it a parent window (an X window id) and shows it. A resizable
// panel is sized by the host (adjust_size, then set_size) or asks the host itself
// (clap_host_gui::request_resize). X11 sizes are in physical pixels.
#pragma once

#include "../Plugin.h"

extern "C" {

typedef void* clap_hwnd;
typedef void* clap_nsview;
typedef unsigned long clap_xwnd;

// A window of one windowing API, named by `api`.
typedef struct clap_window {
    const char* api; // CLAP_WINDOW_API_*
    union {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
} clap_window_t;

typedef struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio; // only read when both directions resize
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

typedef struct clap_plugin_gui {
    // [main-thread]
    bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    // Points `api` at one of the CLAP_WINDOW_API_* strings (never a copy). [main-thread]
    bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    // Makes the panel's resources; it shows only after show(). [main-thread]
    bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    // [main-thread]
    void (*destroy)(const clap_plugin_t* plugin);
    // The host's scale factor (2 = 200 %); false when the plug-in keeps its own. [main-thread]
    bool (*set_scale)(const clap_plugin_t* plugin, double scale);
    // The panel's current size; only after create(). [main-thread]
    bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    // [main-thread & !floating]
    bool (*can_resize)(const clap_plugin_t* plugin);
    // [main-thread & !floating]
    bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // Moves a proposed size to the nearest one the panel can take, without resizing it.
    // [main-thread & !floating]
    bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    // [main-thread & !floating]
    bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    // Embeds the panel in `window`. [main-thread & !floating]
    bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    // Keeps a floating panel above `window`. [main-thread & floating]
    bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    // [main-thread & floating]
    void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
    // [main-thread]
    bool (*show)(const clap_plugin_t* plugin);
    // Hides without freeing (a good moment to stop drawing timers). [main-thread]
    bool (*hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
    // Read get_resize_hints() again. [thread-safe & !floating]
    void (*resize_hints_changed)(const clap_host_t* host);
    // The panel wants this size; true when the host takes it (the host then does not call
    // set_size). Off the main thread, true only means the request is queued.
    // [thread-safe & !floating]
    bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    // [thread-safe]
    bool (*request_show)(const clap_host_t* host);
    // [thread-safe]
    bool (*request_hide)(const clap_host_t* host);
    // The floating window was closed or the panel lost its display; when `was_destroyed`, the
    // host answers with destroy(). [thread-safe]
    void (*closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

} // extern "C"

inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_COCOA[] = "cocoa";

CLAP_ABI_SIZE(clap_window_t, 16);
CLAP_ABI_AT(clap_window_t, api, 0);
CLAP_ABI_AT(clap_window_t, x11, 8);
CLAP_ABI_AT(clap_window_t, ptr, 8);
CLAP_ABI_SIZE(clap_gui_resize_hints_t, 12);
CLAP_ABI_AT(clap_gui_resize_hints_t, can_resize_horizontally, 0);
CLAP_ABI_AT(clap_gui_resize_hints_t, can_resize_vertically, 1);
CLAP_ABI_AT(clap_gui_resize_hints_t, preserve_aspect_ratio, 2);
CLAP_ABI_AT(clap_gui_resize_hints_t, aspect_ratio_width, 4);
CLAP_ABI_AT(clap_gui_resize_hints_t, aspect_ratio_height, 8);
CLAP_ABI_SIZE(clap_plugin_gui_t, 120);
CLAP_ABI_AT(clap_plugin_gui_t, is_api_supported, 0);
CLAP_ABI_AT(clap_plugin_gui_t, get_preferred_api, 8);
CLAP_ABI_AT(clap_plugin_gui_t, create, 16);
CLAP_ABI_AT(clap_plugin_gui_t, destroy, 24);
CLAP_ABI_AT(clap_plugin_gui_t, set_scale, 32);
CLAP_ABI_AT(clap_plugin_gui_t, get_size, 40);
CLAP_ABI_AT(clap_plugin_gui_t, can_resize, 48);
CLAP_ABI_AT(clap_plugin_gui_t, get_resize_hints, 56);
CLAP_ABI_AT(clap_plugin_gui_t, adjust_size, 64);
CLAP_ABI_AT(clap_plugin_gui_t, set_size, 72);
CLAP_ABI_AT(clap_plugin_gui_t, set_parent, 80);
CLAP_ABI_AT(clap_plugin_gui_t, set_transient, 88);
CLAP_ABI_AT(clap_plugin_gui_t, suggest_title, 96);
CLAP_ABI_AT(clap_plugin_gui_t, show, 104);
CLAP_ABI_AT(clap_plugin_gui_t, hide, 112);
CLAP_ABI_SIZE(clap_host_gui_t, 40);
CLAP_ABI_AT(clap_host_gui_t, resize_hints_changed, 0);
CLAP_ABI_AT(clap_host_gui_t, request_resize, 8);
CLAP_ABI_AT(clap_host_gui_t, request_show, 16);
CLAP_ABI_AT(clap_host_gui_t, request_hide, 24);
CLAP_ABI_AT(clap_host_gui_t, closed, 32);
