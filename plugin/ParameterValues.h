// The current value of every parameter: one atomic float each, the only home of the values a
// format wrapper, its panel and the audio thread share. Every write of a knob goes through the
// one rule of the effect: a value that is not finite takes the default, anything else is
// clamped to the range. [any thread] lock-free, allocation-free.
#pragma once

#include "Parameters.h"

#include <atomic>
#include <cmath>

namespace zk::plugin {

// The stored form of `value` for parameter `id` (which must be in the table).
inline float clampedValue(uint32_t id, float value) {
    const ParamInfo& p = kParams[id];
    if (!std::isfinite(value)) return p.defaultValue;
    return value < p.minValue ? p.minValue : (value > p.maxValue ? p.maxValue : value);
}

class ParameterValues {
public:
    ParameterValues() {
        for (uint32_t id = 0; id < kParamCount; ++id)
            values_[id].store(kParams[id].defaultValue, std::memory_order_relaxed);
    }
    ParameterValues(const ParameterValues&) = delete;
    ParameterValues& operator=(const ParameterValues&) = delete;

    // A knob's new value, clamped; false (nothing stored) for the meter or an unknown ID.
    bool setKnob(uint32_t id, float value) {
        if (!isKnob(id)) return false;
        values_[id].store(clampedValue(id, value), std::memory_order_relaxed);
        return true;
    }
    // The audio side's meter reading.
    void setMeter(float db) { values_[kMeterId].store(db, std::memory_order_relaxed); }
    // Precondition: id < kParamCount.
    float get(uint32_t id) const { return values_[id].load(std::memory_order_relaxed); }

private:
    std::atomic<float> values_[kParamCount];
};

} // namespace zk::plugin
