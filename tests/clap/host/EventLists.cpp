#include "EventLists.h"

#include <algorithm>
#include <cstring>

namespace zk::clap::test {
namespace {

uint32_t inputSize(const clap_input_events_t* list) {
    return static_cast<uint32_t>(static_cast<const std::vector<AnyEvent>*>(list->ctx)->size());
}
const clap_event_header_t* inputGet(const clap_input_events_t* list, uint32_t index) {
    const auto& events = *static_cast<const std::vector<AnyEvent>*>(list->ctx);
    return index < events.size() ? &events[index].header : nullptr;
}

// The size an event of a core type has, or 0 for a type this host does not know.
uint32_t coreSize(uint16_t type) {
    switch (type) {
    case CLAP_EVENT_PARAM_VALUE:
        return sizeof(clap_event_param_value_t);
    case CLAP_EVENT_PARAM_MOD:
        return sizeof(clap_event_param_mod_t);
    case CLAP_EVENT_PARAM_GESTURE_BEGIN:
    case CLAP_EVENT_PARAM_GESTURE_END:
        return sizeof(clap_event_param_gesture_t);
    case CLAP_EVENT_TRANSPORT:
        return sizeof(clap_event_transport_t);
    default:
        return 0;
    }
}

} // namespace

InputEvents::InputEvents() : list_{&events_, &inputSize, &inputGet} {}

void InputEvents::set(const std::vector<ParamEvent>& events) {
    events_.clear();
    for (const ParamEvent& p : events) {
        AnyEvent e{};
        e.header.time = p.time;
        e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        if (p.kind == ParamEvent::Value || p.kind == ParamEvent::Mod) {
            // Both share one layout up to the value: the same fields, the same offsets.
            e.value.header.size = sizeof(clap_event_param_value_t);
            e.value.header.type =
                p.kind == ParamEvent::Value ? CLAP_EVENT_PARAM_VALUE : CLAP_EVENT_PARAM_MOD;
            e.value.param_id = p.id;
            e.value.note_id = -1;
            e.value.port_index = e.value.channel = e.value.key = -1;
            e.value.value = p.value;
        } else {
            e.gesture.header.size = sizeof(clap_event_param_gesture_t);
            e.gesture.header.type = p.kind == ParamEvent::GestureBegin
                                        ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                        : CLAP_EVENT_PARAM_GESTURE_END;
            e.gesture.param_id = p.id;
        }
        events_.push_back(e);
    }
}

OutputEvents::OutputEvents(HostRecord& record, const char* where)
    : record_(record), where_(where), events_(kCapacity), list_{this, &OutputEvents::push} {}

void OutputEvents::begin(uint32_t frames, const std::vector<clap_id>* ids) {
    frames_ = frames;
    ids_ = ids;
    lastTime_ = 0;
    count_ = 0;
}

const char* OutputEvents::problem(const clap_event_header_t& e) const noexcept {
    if (e.size < sizeof(clap_event_header_t)) return "smaller than its header";
    // Times: inside the block (a flush has no block: every event at 0), never going back.
    if (frames_ > 0 ? e.time >= frames_ : e.time != 0) return "time outside the block";
    if (e.time < lastTime_) return "earlier than the event before";
    // This host registers no event space of its own, so only core events can be meant.
    if (e.space_id != CLAP_CORE_EVENT_SPACE_ID) return "unregistered event space";
    const uint32_t size = coreSize(e.type);
    if (size == 0 || e.type == CLAP_EVENT_TRANSPORT) return "not a plug-in's event type";
    if (e.size != size) return "wrong size for its type";
    // Every parameter event has its id right after the header.
    clap_id id = 0;
    std::memcpy(&id, reinterpret_cast<const char*>(&e) + sizeof(clap_event_header_t), sizeof id);
    if (ids_ != nullptr && !std::binary_search(ids_->begin(), ids_->end(), id))
        return "unknown parameter id";
    return nullptr;
}

bool OutputEvents::push(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto& self = *static_cast<OutputEvents*>(list->ctx);
    const char* problem = event == nullptr ? "null" : self.problem(*event);
    if (problem != nullptr) {
        self.record_.fault(Fault::BadEvent, self.where_, problem);
        return false;
    }
    if (self.count_ == kCapacity) {
        self.record_.fault(Fault::EventOverflow, self.where_);
        return false;
    }
    std::memcpy(&self.events_[self.count_++], event, event->size);
    self.lastTime_ = event->time;
    return true;
}

std::vector<OutputEvent> OutputEvents::events() const {
    std::vector<OutputEvent> out;
    for (size_t i = 0; i < count_; ++i) {
        const AnyEvent& e = events_[i];
        OutputEvent o;
        o.type = e.header.type;
        o.time = e.header.time;
        o.flags = e.header.flags;
        o.id = e.gesture.param_id;
        if (o.type == CLAP_EVENT_PARAM_VALUE) o.value = e.value.value;
        if (o.type == CLAP_EVENT_PARAM_MOD) o.value = e.mod.amount;
        out.push_back(o);
    }
    return out;
}

} // namespace zk::clap::test
