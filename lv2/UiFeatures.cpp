#include "UiFeatures.h"

#include <cstring>

namespace zk::lv2 {

UiFeatures UiFeatures::find(const LV2_Feature* const* features) {
    UiFeatures ui;
    ui.host = HostFeatures::find(features);
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        const char* uri = (*f)->URI;
        void* data = (*f)->data;
        if (uri == nullptr || data == nullptr) continue;
        if (std::strcmp(uri, LV2_UI__parent) == 0) {
            ui.parent = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data));
        } else if (std::strcmp(uri, LV2_UI__resize) == 0) {
            const auto* resize = static_cast<const LV2UI_Resize*>(data);
            ui.resize = resize->ui_resize != nullptr ? resize : nullptr;
        } else if (std::strcmp(uri, LV2_UI__touch) == 0) {
            const auto* touch = static_cast<const LV2UI_Touch*>(data);
            ui.touch = touch->touch != nullptr ? touch : nullptr;
        }
    }
    return ui;
}

} // namespace zk::lv2
