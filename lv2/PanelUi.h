// One LV2 UI instance: the TolvaLite panel, the editor's own X11 view embedded in the host's
// window, its controller talking to a stand-in unit over the plug-in's ports. The host drives
// it: port events in, idle() about 30 times a second, port writes, touches and new sizes out.
// [ui thread]
#pragma once

#include "PortBridge.h"
#include "PortMirror.h"
#include "StandInUnit.h"
#include "UiFeatures.h"

#include <lv2/ui/ui.h>

#include <memory>
#include <string>

namespace zk::x11 {
class X11PanelView;
}

namespace zk::lv2 {

class PanelUi {
public:
    // Registers the fonts of the bundle's Resources folder, makes the panel and shows it in
    // the parent window (features.parent, never 0: the entry point refuses a host without one).
    // Throws std::runtime_error with a one-line reason when it cannot (no display, no such parent
    // window), std::bad_alloc.
    PanelUi(const std::string& bundlePath, const UiFeatures& features,
            const PortBridge::Host& host);
    ~PanelUi();
    PanelUi(const PanelUi&) = delete;
    PanelUi& operator=(const PanelUi&) = delete;

    // The panel's X window, a child of the parent.
    LV2UI_Widget widget() const;
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        bridge_.portEvent(port, size, format, buffer);
    }
    // Runs the work queued for the main thread, then one pass of the view: window events,
    // the poll of the stand-in unit, a draw when something changed. 0 while the panel shows;
    // 1 once its display went away (the host then drops the UI), never otherwise.
    int idle();

    x11::X11PanelView& view() { return *view_; }

private:
    static void sizeChanged(void* self, UInt32 width, UInt32 height);

    const LV2UI_Resize* resize_;
    PortMirror mirror_;
    StandInUnit unit_;
    PortBridge bridge_;
    std::unique_ptr<x11::X11PanelView> view_;
};

} // namespace zk::lv2
