#include "PortReports.h"

#include "dsp/MeterReading.h"

#include <cmath>
#include <cstring>

namespace zk::lv2 {

bool PortReports::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (format != 0 || size != sizeof(float) || buffer == nullptr) return false;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    const uint32_t id = layout_.parameterOf(port);
    if (port == kPortEnabled) {
        enabled_ = std::isfinite(value) ? std::fmin(std::fmax(value, 0.0f), 1.0f) : kEnabledDefault;
    } else if (id == plugin::kMeterId) {
        // Hosts that have not run the plug-in yet (Qtractor without its audio engine) send the
        // port's value as they hold it, 0 dB; no reading of the engine lies above kMeterTopDb.
        if (!(value <= kMeterTopDb)) return false;
        link_.report(id, value);
        ++meterReports_;
        meterReported_ = true;
    } else if (id < plugin::kParamCount) {
        link_.report(id, value);
    } else {
        return false;
    }
    tellActivity();
    return true;
}

void PortReports::tellActivity() {
    const bool bypassed = enabled_ < 0.5f; // flags count as on from 0.5
    if (!bypassed && !meterReported_)
        link_.reportActivity(std::nullopt);
    else
        link_.reportActivity(plugin::Activity{meterReports_, bypassed});
}

} // namespace zk::lv2
