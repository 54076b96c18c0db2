// The event lists of one process() or flush() call: the host's input events (parameter values,
// modulations and gestures at frame offsets) and a fixed-size output list that checks each
// event the plug-in pushes, on the audio thread, without allocating.
#pragma once

#include "HostRecord.h"
#include "abi/Events.h"

#include <cstdint>
#include <vector>

namespace zk::clap::test {

// Any event this host sends or keeps, in the space of the largest.
union AnyEvent {
    clap_event_header_t header;
    clap_event_param_value_t value;
    clap_event_param_mod_t mod;
    clap_event_param_gesture_t gesture;
    clap_event_transport_t transport;
};

// A parameter event as a test writes it.
struct ParamEvent {
    enum Kind { Value, Mod, GestureBegin, GestureEnd };
    uint32_t time = 0;
    clap_id id = 0;
    double value = 0.0; // the value, or the modulation amount
    Kind kind = Value;
};

class InputEvents {
public:
    InputEvents();
    // The events as the plug-in will read them (the order is the caller's: a test may send them
    // out of order on purpose).
    void set(const std::vector<ParamEvent>& events);
    // A raw event (any header, up to sizeof(AnyEvent)).
    void add(const AnyEvent& event) { events_.push_back(event); }
    const clap_input_events_t* list() const { return &list_; }

private:
    std::vector<AnyEvent> events_;
    clap_input_events_t list_;
};

// A copy of one event the plug-in pushed.
struct OutputEvent {
    uint16_t type = 0;
    uint32_t time = 0;
    uint32_t flags = 0;
    clap_id id = CLAP_INVALID_ID; // parameter events
    double value = 0.0;           // value or modulation amount
};

class OutputEvents {
public:
    OutputEvents(HostRecord& record, const char* where);
    // Empties the list for a call of `frames` frames (0: flush, where every time is 0) that may
    // name the parameters `ids` (sorted).
    void begin(uint32_t frames, const std::vector<clap_id>* ids);
    const clap_output_events_t* list() const { return &list_; }
    std::vector<OutputEvent> events() const;

    static constexpr size_t kCapacity = 4096;

private:
    static bool push(const clap_output_events_t* list, const clap_event_header_t* event);
    // What is wrong with `e`, or null.
    const char* problem(const clap_event_header_t& e) const noexcept;
    HostRecord& record_;
    const char* where_;
    uint32_t frames_ = 0;
    const std::vector<clap_id>* ids_ = nullptr;
    uint32_t lastTime_ = 0;
    size_t count_ = 0;
    std::vector<AnyEvent> events_; // kCapacity, allocated up front
    clap_output_events_t list_;
};

} // namespace zk::clap::test
