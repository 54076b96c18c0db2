// The plug-in's control ports as its UI knows them: what the host last reported of each port
// the panel follows, clamped to the port's range, and what those reports tell of the
// processing. The panel's stand-in unit (StandInUnit.h) answers the controller from here.
// [ui thread] Plain data: no host, runtime or window system.
#pragma once

#include "ControlPorts.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zk::lv2 {

class PortMirror {
public:
    // A value the host reported for a port (port_event). The knobs, the meter and the enabled
    // switch are kept, clamped to their ranges; a value that is not finite takes the port's
    // default, as the plug-in itself treats it. Hosts send the meter while the plug-in runs, so
    // every meter report counts as one processed block. False for a port the panel does not
    // follow (the latency, the audio ports, an index no port has): nothing changes.
    bool report(uint32_t port, float value);

    // The effect's parameters as the stand-in unit serves them: the knobs and the meter (IDs 0
    // to 4, the ports of the same indices).
    static bool hasParameter(uint32_t id) { return id <= kPortTubeMeter; }
    // Precondition: hasParameter(id).
    float parameter(uint32_t id) const { return values_[id]; }
    // A write from the panel (precondition: hasParameter(id)): a knob takes it as report()
    // does; the meter is the plug-in's to set, so a write to it is ignored, as the effect does.
    void setParameter(uint32_t id, float value);

    // The render status as the effect's private property gives it (processed blocks, then 1
    // while bypassed), or nothing while the host has said nothing of the processing (no meter
    // report yet and not bypassed): the panel then shows the effect as processing.
    std::optional<std::array<uint32_t, 2>> renderStatus() const;

private:
    float values_[kFirstAudioPort] = {kKnobRanges[0].defaultValue, kKnobRanges[1].defaultValue,
                                      kKnobRanges[2].defaultValue, kKnobRanges[3].defaultValue,
                                      kMeterRange.defaultValue,    0.0f,
                                      kEnabledRange.defaultValue};
    uint32_t meterReports_ = 0; // wraps, as the effect's block counter does
    bool meterReported_ = false;
};

} // namespace zk::lv2
