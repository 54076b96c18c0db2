#include "EventQueue.h"

#include <bit>

namespace zk::clap {
namespace {

bool send(const clap_output_events_t* out, const PanelEdit& edit) {
    if (edit.kind == PanelEdit::Value) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = edit.id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = edit.value;
        return out->try_push(out, &e.header);
    }
    clap_event_param_gesture_t e{};
    const uint16_t type = edit.kind == PanelEdit::Begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                        : CLAP_EVENT_PARAM_GESTURE_END;
    e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    e.param_id = edit.id;
    return out->try_push(out, &e.header);
}

// Sends one edit of `kind` for every knob in `bits`; the bits it could not send.
uint32_t sendEach(uint32_t bits, PanelEdit::Kind kind, const plugin::ParameterValues& values,
                  const clap_output_events_t* out) {
    uint32_t unsent = 0;
    for (uint32_t rest = bits; rest != 0; rest &= rest - 1) {
        const auto id = static_cast<uint32_t>(std::countr_zero(rest));
        if (!send(out, {kind, id, values.get(id)})) unsent |= 1u << id;
    }
    return unsent;
}

} // namespace

void sendPanelEdits(EventQueue& queue, const plugin::ParameterValues& values,
                    const clap_output_events_t* out) {
    if (out == nullptr || out->try_push == nullptr) return;
    while (const PanelEdit* edit = queue.front()) {
        if (!send(out, *edit)) return;
        queue.pop();
    }
    const uint32_t stale = sendEach(queue.takeStaleValues(), PanelEdit::Value, values, out);
    const uint32_t ends = sendEach(queue.takeOwedEnds(), PanelEdit::End, values, out);
    queue.giveBack(stale, ends);
}

} // namespace zk::clap
