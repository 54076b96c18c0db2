// What the host reports of the plug-in's control ports, as the panel's link takes it: the knobs
// and the meter by their parameter IDs, and the processing, which LV2 has
// no call for: hosts send the meter while the plug-in runs, so every meter report counts as a
// processed block, and the enabled switch tells the bypass. [ui thread] Plain data.
#pragma once

#include "PanelLink.h"
#include "Ports.h"

#include <cstdint>

namespace zk::lv2 {

class PortReports {
public:
    // Reports of the ports of `layout`'s plug-in.
    PortReports(const Layout& layout, plugin::PanelLink& link) : layout_(layout), link_(link) {}

    // A port event: only plain float values (format 0, four bytes) of the knobs, the meter and
    // the enabled switch are taken (the switch clamped to 0..1, a value that is not finite
    // counting as on; a meter value the engine never reads is no report); false for anything
    // else, which changes nothing.
    bool portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);

private:
    void tellActivity();

    const Layout& layout_;
    plugin::PanelLink& link_;
    float enabled_ = kEnabledDefault;
    uint32_t meterReports_ = 0; // wraps, as the effect's block counter does
    bool meterReported_ = false;
};

} // namespace zk::lv2
