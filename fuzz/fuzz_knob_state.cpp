// The saved-knob reader of the CLAP and VST3 builds, on bytes a host hands back from a project:
// it refuses or loads, never reads past the end, and every knob stays within its range.
#include "KnobState.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zk::plugin::ParameterValues values;
    const zk::plugin::StateError error = zk::plugin::loadKnobs(std::span(data, size), values);
    for (const uint32_t id : zk::plugin::kKnobIds) {
        const float v = values.get(id);
        const zk::plugin::ParamInfo& p = zk::plugin::kParams[id];
        if (!(v >= p.minValue && v <= p.maxValue)) std::abort();
        if (error != zk::plugin::StateError::None && v != p.defaultValue) std::abort();
    }
    // What loads saves again and loads the same.
    if (error == zk::plugin::StateError::None) {
        zk::plugin::ParameterValues again;
        if (zk::plugin::loadKnobs(zk::plugin::saveKnobs(values), again) !=
            zk::plugin::StateError::None)
            std::abort();
        for (const uint32_t id : zk::plugin::kKnobIds)
            if (again.get(id) != values.get(id)) std::abort();
    }
    return 0;
}
