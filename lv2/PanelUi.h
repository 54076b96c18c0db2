// One LV2 UI instance: the TolvaLite panel, the editor's own X11 view embedded in the host's
// window, its controller reading the plug-in's ports through a PanelLink. The host drives it:
// port events in, idle() about 30 times a second; port writes, touches and new sizes out.
// A drag reaches the host in order: touch(port, true), the port writes, touch(port, false).
// [ui thread]
#pragma once

#include "PanelLink.h"
#include "PortReports.h"
#include "UiFeatures.h"

#include <lv2/ui/ui.h>

#include <memory>
#include <string>

namespace zk::x11 {
class X11PanelView;
}

namespace zk::lv2 {

class PanelUi final : private plugin::PanelLink::Host {
public:
    struct Host {
        LV2UI_Write_Function write = nullptr; // required
        LV2UI_Controller controller = nullptr;
        const LV2UI_Touch* touch = nullptr; // optional
    };

    // Registers the fonts of the bundle's Resources folder, makes the panel and shows it in
    // the parent window (features.parent, never 0: the entry point refuses a host without one).
    // Throws std::runtime_error with a one-line reason when it cannot (no display, no such parent
    // window), std::bad_alloc.
    // The panel of the plug-in `layout`.
    PanelUi(const Layout& layout, const std::string& bundlePath, const UiFeatures& features,
            const Host& host);
    ~PanelUi();
    PanelUi(const PanelUi&) = delete;
    PanelUi& operator=(const PanelUi&) = delete;

    // The panel's X window, a child of the parent.
    LV2UI_Widget widget() const;
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        reports_.portEvent(port, size, format, buffer);
    }
    // Runs the work queued for the main thread, then one pass of the view: window events,
    // the poll of the link, a draw when something changed. 0 while the panel shows; 1 once its
    // display went away (the host then drops the UI), never otherwise.
    int idle();

    x11::X11PanelView& view() { return *view_; }

private:
    // The panel's edits, to the host: a knob's value as a write to its port, the begin and end
    // of a gesture as touch notifications when the host offers ui:touch.
    void write(uint32_t id, float value) override;
    void gesture(uint32_t id, bool begin) override;
    static void sizeChanged(void* self, uint32_t width, uint32_t height);

    const Layout& layout_;
    const LV2UI_Resize* resize_;
    Host host_;
    plugin::PanelLink link_;
    PortReports reports_;
    std::unique_ptr<x11::X11PanelView> view_;
};

} // namespace zk::lv2
