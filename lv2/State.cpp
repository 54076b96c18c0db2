#include "State.h"

#include "Barrier.h"
#include "Plugin.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace zk::lv2 {
namespace {

// The URIDs the state needs, mapped with the map from instantiation or, failing that, with
// one the host passes to save or restore.
struct StateUrids {
    LV2_URID key[plugin::kParamCount]{}; // by knob ID
    LV2_URID atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0;

    bool map(const LV2_URID_Map* map) {
        if (map == nullptr || map->map == nullptr) return false;
        for (const uint32_t id : plugin::kKnobIds)
            key[id] = map->map(map->handle,
                               (std::string(kStateKeyPrefix) + plugin::kParams[id].symbol).c_str());
        atomFloat = map->map(map->handle, LV2_ATOM__Float);
        atomDouble = map->map(map->handle, LV2_ATOM__Double);
        atomInt = map->map(map->handle, LV2_ATOM__Int);
        atomLong = map->map(map->handle, LV2_ATOM__Long);
        return true;
    }
};

bool mapUrids(const Plugin& self, const LV2_Feature* const* features, StateUrids& urids) {
    return urids.map(self.host().map) || urids.map(HostFeatures::find(features).map);
}

// A numeric atom as a double; false for any other type or a size that does not fit it.
bool readNumber(const StateUrids& u, const void* data, size_t size, uint32_t type, double& out) {
    if (type == u.atomFloat && size == sizeof(float)) {
        float v;
        std::memcpy(&v, data, sizeof v);
        out = v;
    } else if (type == u.atomDouble && size == sizeof(double)) {
        double v;
        std::memcpy(&v, data, sizeof v);
        out = v;
    } else if (type == u.atomInt && size == sizeof(int32_t)) {
        int32_t v;
        std::memcpy(&v, data, sizeof v);
        out = v;
    } else if (type == u.atomLong && size == sizeof(int64_t)) {
        int64_t v;
        std::memcpy(&v, data, sizeof v);
        out = static_cast<double>(v);
    } else {
        return false;
    }
    return true;
}

LV2_State_Status saveKnobs(LV2_Handle instance, LV2_State_Store_Function store,
                           LV2_State_Handle handle, const LV2_Feature* const* features) {
    if (instance == nullptr || store == nullptr) return LV2_STATE_ERR_UNKNOWN;
    const auto& self = *static_cast<const Plugin*>(instance);
    StateUrids urids;
    if (!mapUrids(self, features, urids)) {
        self.log().warning("the host offers no URID map; the knob values are not saved");
        return LV2_STATE_ERR_NO_FEATURE;
    }
    for (const uint32_t id : plugin::kKnobIds) {
        const float value = self.knob(id);
        const LV2_State_Status status =
            store(handle, urids.key[id], &value, sizeof value, urids.atomFloat,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        if (status != LV2_STATE_SUCCESS) return status;
    }
    return LV2_STATE_SUCCESS;
}

// Each knob on its own: a missing or unreadable value leaves that knob as it is, a value out
// of range is clamped; every such case is logged. Keys of other properties are
// never asked for, so extra values in a state change nothing.
LV2_State_Status restoreKnobs(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle, const LV2_Feature* const* features) {
    if (instance == nullptr || retrieve == nullptr) return LV2_STATE_ERR_UNKNOWN;
    auto& self = *static_cast<Plugin*>(instance);
    StateUrids urids;
    if (!mapUrids(self, features, urids)) {
        self.log().warning("the host offers no URID map; the knob values are not restored");
        return LV2_STATE_ERR_NO_FEATURE;
    }
    struct Found {
        const void* data = nullptr;
        size_t size = 0;
        uint32_t type = 0;
    } found[plugin::kParamCount];
    bool any = false;
    for (const uint32_t id : plugin::kKnobIds) {
        uint32_t flags = 0;
        found[id].data = retrieve(handle, urids.key[id], &found[id].size, &found[id].type, &flags);
        any = any || found[id].data != nullptr;
    }
    // A state with none of the knobs (a host's default state, one saved from the ports alone)
    // leaves them to the ports without a word.
    if (!any) return LV2_STATE_SUCCESS;
    for (const uint32_t id : plugin::kKnobIds) {
        const plugin::ParamInfo& def = plugin::kParams[id];
        const double current = self.knob(id);
        double value = 0.0;
        if (found[id].data == nullptr) {
            self.log().warning("the state has no %s value; it stays at %g", def.name, current);
        } else if (!readNumber(urids, found[id].data, found[id].size, found[id].type, value) ||
                   !std::isfinite(value)) {
            self.log().warning("the state's %s value is not a number; it stays at %g", def.name,
                               current);
        } else {
            if (value < def.minValue || value > def.maxValue)
                self.log().warning("the state's %s value %g is outside %g to %g; clamped", def.name,
                                   value, static_cast<double>(def.minValue),
                                   static_cast<double>(def.maxValue));
            const double clamped = std::clamp<double>(value, def.minValue, def.maxValue);
            self.restoreKnob(id, static_cast<float>(clamped));
        }
    }
    return LV2_STATE_SUCCESS;
}

// [instantiation] Behind the barrier: a failed allocation (mapping a key, the host's store)
// is an error answer, never an exception into the host's C code.
LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                      uint32_t, const LV2_Feature* const* features) noexcept {
    return plugin::guarded(LV2_STATE_ERR_UNKNOWN,
                           [&] { return saveKnobs(instance, store, handle, features); });
}

LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const* features) noexcept {
    return plugin::guarded(LV2_STATE_ERR_UNKNOWN,
                           [&] { return restoreKnobs(instance, retrieve, handle, features); });
}

constexpr LV2_State_Interface kInterface{&save, &restore};

} // namespace

const LV2_State_Interface& stateInterface() {
    return kInterface;
}

} // namespace zk::lv2
