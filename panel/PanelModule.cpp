// The panel module's one export: the TolvaLite panel (the editor's X11 view) over a PanelLink
// whose values the plug-in that loaded the module gives on every pass, and whose edits go back
// to it. The plug-in and its panel share a process, so the values are read, never reported by a
// host. No exception leaves a function of the module.
#include "PanelModule.h"
#include "Barrier.h"
#include "FontRegistration.h"
#include "PanelLink.h"
#include "X11PanelView.h"

#include <zkplatform/Dispatch.h>

#include <algorithm>
#include <cmath>
#include <memory>

struct ZKPanel final : private zk::plugin::PanelLink::Host {
    explicit ZKPanel(const ZKPanelHost& from) : host(from), link(*this) {
        pull(); // the first draw shows the plug-in's values
        view = std::make_unique<zk::x11::X11PanelView>(link);
        view->setClock(zk::x11::X11PanelView::Clock::Host);
        const ZKAudioUnitViewHost viewHost{this, &ZKPanel::sizeChanged, nullptr};
        view->setHost(&viewHost);
    }

    // The plug-in's values and activity into the link, before each pass of the view.
    void pull() {
        for (uint32_t id = 0; id < zk::plugin::kParamCount; ++id)
            link.report(id, host.value(host.context, id));
        uint32_t blocks = 0;
        int bypassed = 0;
        if (host.activity(host.context, &blocks, &bypassed) != 0)
            link.reportActivity(zk::plugin::Activity{blocks, bypassed != 0});
        else
            link.reportActivity(std::nullopt);
    }

    ZKPanelHost host;
    zk::plugin::PanelLink link;
    std::unique_ptr<zk::x11::X11PanelView> view;

private:
    void write(uint32_t id, float value) override { host.edit(host.context, id, value); }
    void gesture(uint32_t id, bool begin) override {
        host.gesture(host.context, id, begin ? 1 : 0);
    }
    static void sizeChanged(void* self, UInt32 width, UInt32 height) {
        const ZKPanelHost& h = static_cast<ZKPanel*>(self)->host;
        h.resize(h.context, width, height);
    }
};

namespace {

using zk::plugin::guarded;

bool complete(const ZKPanelHost* h) {
    return h != nullptr && h->value != nullptr && h->activity != nullptr && h->edit != nullptr &&
           h->gesture != nullptr && h->resize != nullptr;
}

ZKPanel* create(const ZKPanelHost* host, const char* resourcesFolder) noexcept {
    if (!complete(host)) return nullptr;
    return guarded(static_cast<ZKPanel*>(nullptr), [&] {
        if (resourcesFolder != nullptr && resourcesFolder[0] != '\0')
            zk::ui::registerFontsIn(resourcesFolder);
        return new ZKPanel(*host);
    });
}

int32_t attach(ZKPanel* panel, uint64_t parent) noexcept {
    if (panel == nullptr || parent == 0) return paramErr;
    return guarded(int32_t{memFullErr}, [&] { return int32_t{panel->view->attach(parent)}; });
}

void idle(ZKPanel* panel) noexcept {
    if (panel == nullptr) return;
    guarded([&] {
        ZKMainQueueDrain(); // the update check's results
        panel->pull();
        panel->view->idle();
    });
}

int connection(ZKPanel* panel) noexcept {
    return panel != nullptr ? panel->view->connectionDescriptor() : -1;
}

uint64_t window(ZKPanel* panel) noexcept {
    return panel != nullptr ? panel->view->window() : 0;
}

void size(ZKPanel* panel, uint32_t* width, uint32_t* height) noexcept {
    if (panel == nullptr) return;
    if (width != nullptr) *width = panel->view->pixelWidth();
    if (height != nullptr) *height = panel->view->pixelHeight();
}

void setContentScale(ZKPanel* panel, double scale) noexcept {
    if (panel == nullptr) return;
    guarded([&] {
        panel->view->setBackingScale(scale > 0 && std::isfinite(scale) ? std::optional(scale)
                                                                       : std::nullopt);
    });
}

// The UI scale whose window is nearest (width, height) and fits inside it, within the scales
// the grip reaches. The window's sides are whole pixels, rounded from the scaled panel: the
// largest scale that still rounds to within (width, height) is taken, so that a size
// constrain() gave is the size setSize() then takes, to the pixel.
double scaleFor(ZKPanel& panel, uint32_t width, uint32_t height) {
    zk::ui::PanelController& pc = panel.view->controller();
    const double backing = pc.backingScale;
    const double panelWidth = pc.size.width * backing;
    const double panelHeight = (pc.fullHeight() + pc.headerHeight) * backing;
    const auto within = [&](double w, double h) {
        return std::clamp(std::min(w / panelWidth, h / panelHeight), pc.minScale, 2.0);
    };
    const double exact = within(width, height);
    const double rounded = within(width + 0.49 * backing, height + 0.49 * backing);
    const double kept = pc.scale;
    pc.scale = rounded;
    const bool fits = panel.view->pixelWidth() <= width && panel.view->pixelHeight() <= height;
    pc.scale = kept;
    return fits ? rounded : exact;
}

void constrain(ZKPanel* panel, uint32_t* width, uint32_t* height) noexcept {
    if (panel == nullptr || width == nullptr || height == nullptr) return;
    guarded([&] {
        zk::ui::PanelController& pc = panel->view->controller();
        const double kept = pc.scale;
        pc.scale = scaleFor(*panel, *width, *height);
        const CGSize frame = pc.frameSize();
        pc.scale = kept;
        *width = static_cast<uint32_t>(std::lround(frame.width * pc.backingScale));
        *height = static_cast<uint32_t>(std::lround(frame.height * pc.backingScale));
    });
}

int32_t setSize(ZKPanel* panel, uint32_t width, uint32_t height) noexcept {
    if (panel == nullptr) return paramErr;
    return guarded(int32_t{memFullErr},
                   [&] { return int32_t{panel->view->setScale(scaleFor(*panel, width, height))}; });
}

void setVisible(ZKPanel* panel, int visible) noexcept {
    if (panel != nullptr) guarded([&] { panel->view->setVisible(visible != 0); });
}

void destroy(ZKPanel* panel) noexcept {
    guarded([&] { delete panel; });
}

constexpr ZKPanelModule kModule{
    kZKPanelModuleVersion, &create,    &attach,  &idle,       &connection, &window, &size,
    &setContentScale,      &constrain, &setSize, &setVisible, &destroy};

} // namespace

extern "C" __attribute__((visibility("default"))) const ZKPanelModule* zk_panel_module() {
    return &kModule;
}
