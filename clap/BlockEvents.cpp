#include "BlockEvents.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zk::clap {
namespace {

constexpr uint32_t kChunk = 256;

uint32_t eventCount(const clap_input_events_t* events) {
    return events != nullptr && events->size != nullptr && events->get != nullptr
               ? events->size(events)
               : 0;
}

// Event `index` as a parameter event at its time; false when it is none.
bool read(const clap_input_events_t* events, uint32_t index, plugin::ParameterEvent& out) {
    const clap_event_header_t* e = events->get(events, index);
    if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        e->type != CLAP_EVENT_PARAM_VALUE || e->size < sizeof(clap_event_param_value_t))
        return false;
    const auto& v = *reinterpret_cast<const clap_event_param_value_t*>(e);
    // A finite value beyond a float's range would not convert: the core clamps it anyway.
    const double value =
        std::isfinite(v.value) ? std::clamp(v.value, -double{FLT_MAX}, double{FLT_MAX}) : v.value;
    out = {e->time, v.param_id, static_cast<float>(value)};
    return true;
}

// Insertion sort: stable, in place (std::stable_sort may allocate), and linear on the sorted
// lists hosts send.
void sortByFrame(plugin::ParameterEvent* events, size_t n) {
    for (size_t i = 1; i < n; ++i) {
        const plugin::ParameterEvent e = events[i];
        size_t j = i;
        for (; j > 0 && events[j - 1].frame > e.frame; --j)
            events[j] = events[j - 1];
        events[j] = e;
    }
}

} // namespace

void processBlock(plugin::Processor& core, const float* const* in, float* const* out,
                  uint32_t frames, const clap_input_events_t* events) {
    const uint32_t count = eventCount(events);
    plugin::ParameterEvent chunk[kChunk];
    const float* inAt[plugin::Processor::kMaxChannels]{};
    float* outAt[plugin::Processor::kMaxChannels]{};
    uint32_t done = 0; // frames rendered so far
    uint32_t index = 0;
    do {
        size_t n = 0;
        for (; index < count && n < kChunk; ++index)
            if (read(events, index, chunk[n])) {
                // Frames from where this chunk starts; a late or early event at its edge.
                chunk[n].frame = std::clamp(chunk[n].frame, done, frames) - done;
                ++n;
            }
        sortByFrame(chunk, n);
        // With events still to read, this chunk's part of the block ends at its last event,
        // which applies after it, where the next chunk's first event would.
        const uint32_t length = index < count && n > 0 ? chunk[n - 1].frame : frames - done;
        for (uint32_t c = 0; c < core.channels(); ++c) {
            inAt[c] = in[c] != nullptr ? in[c] + done : nullptr;
            outAt[c] = out[c] != nullptr ? out[c] + done : nullptr;
        }
        core.process(inAt, outAt, length, {chunk, n});
        done += length;
    } while (index < count);
}

void applyEvents(plugin::Processor& core, const clap_input_events_t* events) {
    const uint32_t count = eventCount(events);
    for (uint32_t i = 0; i < count; ++i) {
        plugin::ParameterEvent e;
        if (read(events, i, e)) core.apply(e);
    }
}

} // namespace zk::clap
