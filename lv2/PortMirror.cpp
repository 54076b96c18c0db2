#include "PortMirror.h"

#include <cmath>

namespace zk::lv2 {
namespace {

// The range of a port the panel follows, or null.
const PortRange* rangeOf(uint32_t port) {
    if (port < kKnobCount) return &kKnobRanges[port];
    if (port == kPortTubeMeter) return &kMeterRange;
    if (port == kPortEnabled) return &kEnabledRange;
    return nullptr;
}

float clamped(const PortRange& range, float value) {
    if (!std::isfinite(value)) return range.defaultValue;
    return value < range.minValue ? range.minValue : std::fmin(value, range.maxValue);
}

} // namespace

bool PortMirror::report(uint32_t port, float value) {
    const PortRange* range = rangeOf(port);
    if (range == nullptr) return false;
    values_[port] = clamped(*range, value);
    if (port == kPortTubeMeter) {
        ++meterReports_;
        meterReported_ = true;
    }
    return true;
}

void PortMirror::setParameter(uint32_t id, float value) {
    if (id < kKnobCount) values_[id] = clamped(kKnobRanges[id], value);
}

std::optional<std::array<uint32_t, 2>> PortMirror::renderStatus() const {
    const bool bypassed = values_[kPortEnabled] < 0.5f; // flags count as on from 0.5
    if (!bypassed && !meterReported_) return std::nullopt;
    return std::array<uint32_t, 2>{meterReports_, bypassed ? 1u : 0u};
}

} // namespace zk::lv2
