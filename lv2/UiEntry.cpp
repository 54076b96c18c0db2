// The LV2 UI entry: the panel's descriptor and its C functions, each a thin call into PanelUi.
// No exception crosses them: each runs behind the core's barrier; instantiate reports a failure
// as a null handle, with the reason in the host's log. [ui thread] for all of them, as LV2 UIs
// are called.
#include "Barrier.h"
#include "PanelUi.h"
#include "Uris.h"

#include <cstring>
#include <exception>

namespace zk::lv2 {
namespace {

PanelUi* get(LV2UI_Handle ui) {
    return static_cast<PanelUi*>(ui);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) noexcept {
    try {
        const UiFeatures found = UiFeatures::find(features);
        const Log log(found.host);
        if (widget != nullptr) *widget = nullptr;
        // A host without one of these cannot hold the panel: say so rather than show a panel
        // that cannot be embedded or whose edits go nowhere.
        if (found.parent == 0) {
            log.error("the host gives the panel no parent window (ui:parent); no panel");
            return nullptr;
        }
        if (write == nullptr || widget == nullptr) {
            log.error("the host gives the panel no port write function or widget; no panel");
            return nullptr;
        }
        const Layout* layout = layoutOf(pluginUri);
        if (layout == nullptr) {
            log.error("the panel cannot control the plug-in <%s>", pluginUri ? pluginUri : "");
            return nullptr;
        }
        try {
            auto* ui = new PanelUi(*layout, bundlePath != nullptr ? bundlePath : "", found,
                                   {write, controller, found.touch});
            *widget = ui->widget();
            return ui;
        } catch (const std::bad_alloc&) {
            log.error("out of memory while opening the panel");
        } catch (const std::exception& e) {
            log.error("cannot show the panel: %s", e.what());
        }
    } catch (...) {
    }
    return nullptr;
}

void cleanup(LV2UI_Handle ui) noexcept {
    plugin::guarded([&] { delete get(ui); });
}

void portEvent(LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) noexcept {
    if (ui != nullptr) plugin::guarded([&] { get(ui)->portEvent(port, size, format, buffer); });
}

int idle(LV2UI_Handle ui) noexcept {
    if (ui == nullptr) return 1;
    // Out of memory in one pass: the next may do better.
    return plugin::guarded(0, [&] { return get(ui)->idle(); });
}

const LV2UI_Idle_Interface kIdle{&idle};

const void* extensionData(const char* uri) noexcept {
    if (uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor{kUiUri, &instantiate, &cleanup, &portEvent, &extensionData};

} // namespace
} // namespace zk::lv2

// The one symbol the UI binary exports.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &zk::lv2::kDescriptor : nullptr;
}
