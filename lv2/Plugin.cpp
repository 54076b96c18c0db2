#include "Plugin.h"

#include "dsp/SampleRates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zk::lv2 {
namespace {

// A rate as the host gave it, in the fewest digits that read back as it: 7999.999 is not 8000.
const char* rateText(double rate, char* text, size_t size) {
    if (std::isnan(rate)) return "not a number";
    auto written = std::to_chars(text, text + size - 1, rate, std::chars_format::fixed);
    if (written.ec != std::errc()) written = std::to_chars(text, text + size - 1, rate);
    *written.ptr = '\0';
    return text;
}

} // namespace

Plugin::Plugin(const Layout& layout, double sampleRate, const HostFeatures& host)
    : layout_(layout), rate_(sampleRate), host_(host), log_(host), core_(layout.channels) {
    std::fill(std::begin(seen_), std::end(seen_), std::numeric_limits<float>::quiet_NaN());
    if (!isSupportedSampleRate(sampleRate)) {
        char rate[64];
        log_.error("a sample rate of %s Hz is not supported (%g to %g Hz are); the outputs stay "
                   "silent",
                   rateText(sampleRate, rate, sizeof rate), kLowestSampleRate, kHighestSampleRate);
    }
}

void Plugin::connect(uint32_t port, void* data) {
    if (port < layout_.portCount()) ports_[port] = static_cast<float*>(data);
}

void Plugin::activate() {
    core_.activate(rate_);
}

void Plugin::writeControl(uint32_t port, float value) {
    if (ports_[port] != nullptr) *ports_[port] = value;
}

void Plugin::applyControls() {
    for (const uint32_t id : plugin::kKnobIds) {
        const float* port = ports_[layout_.parameterPort(id)];
        if (port == nullptr) continue; // never connected: the knob keeps its value
        const float value = *port;
        // Only a port that moved is applied, so a restored value stands until the host changes
        // that knob; the first run applies every connected port.
        if (!(value == seen_[id])) {
            seen_[id] = value;
            core_.parameters().setKnob(id, value); // clamps; a value not finite: the default
        }
    }
    // The switch counts as on from 0.5, like every flag of the effect; unconnected or not
    // finite means enabled.
    const float* enabled = ports_[kPortEnabled];
    core_.setEnabled(!(enabled != nullptr && std::isfinite(*enabled) && *enabled < 0.5f));
}

void Plugin::run(uint32_t frames) {
    writeControl(kPortLatency, static_cast<float>(core_.latencyFrames()));
    if (core_.active()) applyControls();
    const float* in[plugin::Processor::kMaxChannels]{};
    float* out[plugin::Processor::kMaxChannels]{};
    for (uint32_t c = 0; c < layout_.channels; ++c) {
        in[c] = ports_[layout_.audioIn(c)];
        out[c] = ports_[layout_.audioOut(c)];
    }
    core_.process(in, out, frames);
    writeControl(layout_.parameterPort(plugin::kMeterId),
                 core_.active() ? core_.parameters().get(plugin::kMeterId) : plugin::kMeterRest);
}

} // namespace zk::lv2
