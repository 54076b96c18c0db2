// What the panel's UI takes from the host's feature list: the window to embed in (ui:parent,
// required), where to tell a new size (ui:resize) and where to send gestures (ui:touch), both
// optional, and the host's log. [ui thread]
#pragma once

#include "HostFeatures.h"

#include <lv2/ui/ui.h>

#include <cstdint>

namespace zk::lv2 {

struct UiFeatures {
    uint64_t parent = 0;                  // an X window ID; 0 when the host gave none
    const LV2UI_Resize* resize = nullptr; // null, or with a function to call
    const LV2UI_Touch* touch = nullptr;   // null, or with a function to call
    HostFeatures host;                    // map and log

    // Reads a feature list that may be null or hold null entries; later duplicates win. A
    // resize or touch record without its function counts as absent.
    static UiFeatures find(const LV2_Feature* const* features);
};

} // namespace zk::lv2
