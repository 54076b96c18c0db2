#include "PanelLink.h"

#include "ParameterValues.h"

namespace zk::plugin {

PanelLink::PanelLink(Host& host) : host_(host) {
    for (uint32_t id = 0; id < kParamCount; ++id)
        values_[id] = kParams[id].defaultValue;
}

bool PanelLink::report(uint32_t id, float value) {
    if (id >= kParamCount) return false;
    values_[id] = clampedValue(id, value);
    return true;
}

bool PanelLink::get(uint32_t id, float& value) const {
    if (id >= kParamCount) return false;
    value = values_[id];
    return true;
}

void PanelLink::set(uint32_t id, float value) {
    if (!isKnob(id)) return;
    values_[id] = clampedValue(id, value);
    host_.write(id, value);
}

void PanelLink::gesture(uint32_t id, bool begin) {
    if (isKnob(id)) host_.gesture(id, begin);
}

} // namespace zk::plugin
