// The panel's way to the host, on its own: the edit queue hands its events over in order and
// keeps what the host's list refuses, and a full queue still leaves the host with each knob's
// last value and every gesture it began ended.
#include "EventQueue.h"
#include "EventLists.h"

#include <gtest/gtest.h>

#include <vector>

namespace zk::clap::test {
namespace {

struct Sent {
    uint16_t type;
    clap_id id;
    double value;
    bool operator==(const Sent&) const = default;
};

// An output list that takes `room` events and refuses the rest.
struct Receiver {
    size_t room = 100000;
    std::vector<Sent> sent;
    clap_output_events_t list{this, &push};
    static bool push(const clap_output_events_t* l, const clap_event_header_t* e) {
        auto& self = *static_cast<Receiver*>(l->ctx);
        if (self.sent.size() == self.room) return false;
        EXPECT_EQ(e->time, 0u);
        EXPECT_EQ(e->space_id, CLAP_CORE_EVENT_SPACE_ID);
        if (e->type == CLAP_EVENT_PARAM_VALUE) {
            const auto& v = *reinterpret_cast<const clap_event_param_value_t*>(e);
            EXPECT_EQ(e->size, sizeof v);
            EXPECT_EQ(v.note_id, -1);
            self.sent.push_back({e->type, v.param_id, v.value});
        } else {
            const auto& g = *reinterpret_cast<const clap_event_param_gesture_t*>(e);
            EXPECT_EQ(e->size, sizeof g);
            self.sent.push_back({e->type, g.param_id, 0.0});
        }
        return true;
    }
};

constexpr uint16_t kBegin = CLAP_EVENT_PARAM_GESTURE_BEGIN, kEnd = CLAP_EVENT_PARAM_GESTURE_END,
                   kValue = CLAP_EVENT_PARAM_VALUE;

TEST(PanelEdits, GoOutInOrderAndWhatTheHostRefusesWaits) {
    plugin::ParameterValues values;
    auto queue = std::make_unique<EventQueue>();
    queue->push({PanelEdit::Begin, 2, 0});
    queue->push({PanelEdit::Value, 2, 1.5f});
    queue->push({PanelEdit::Value, 2, 2.5f});
    queue->push({PanelEdit::End, 2, 0});
    Receiver host;
    host.room = 3;
    sendPanelEdits(*queue, values, &host.list);
    EXPECT_EQ(host.sent, (std::vector<Sent>{{kBegin, 2, 0}, {kValue, 2, 1.5}, {kValue, 2, 2.5}}));
    host.room = 100;
    sendPanelEdits(*queue, values, &host.list);
    EXPECT_EQ(host.sent.back(), (Sent{kEnd, 2, 0}));
    EXPECT_EQ(host.sent.size(), 4u);
    sendPanelEdits(*queue, values, &host.list);
    sendPanelEdits(*queue, values, nullptr);
    EXPECT_EQ(host.sent.size(), 4u);
}

TEST(PanelEdits, AFullQueueStillGivesTheLastValueAndEndsWhatItBegan) {
    plugin::ParameterValues values;
    auto queue = std::make_unique<EventQueue>();
    queue->push({PanelEdit::Begin, 0, 0});
    for (int i = 1; i <= 1100; ++i)
        queue->push({PanelEdit::Value, 0, static_cast<float>(i) / 1000.0f});
    values.setKnob(0, 1.1f);
    queue->push({PanelEdit::End, 0, 0});
    // No room for a gesture of knob 3: neither its begin nor its end goes.
    queue->push({PanelEdit::Begin, 3, 0});
    queue->push({PanelEdit::Value, 3, 4.0f});
    values.setKnob(3, 4.0f);
    queue->push({PanelEdit::End, 3, 0});
    Receiver host;
    sendPanelEdits(*queue, values, &host.list);
    ASSERT_EQ(host.sent.size(), EventQueue::kCapacity + 3);
    EXPECT_EQ(host.sent.front(), (Sent{kBegin, 0, 0}));
    const std::vector<Sent> tail(host.sent.end() - 3, host.sent.end());
    EXPECT_EQ(tail, (std::vector<Sent>{{kValue, 0, 1.1f}, {kValue, 3, 4.0}, {kEnd, 0, 0}}));
    // Emptied, the queue takes edits again.
    queue->push({PanelEdit::Value, 1, 2.0f});
    sendPanelEdits(*queue, values, &host.list);
    EXPECT_EQ(host.sent.back(), (Sent{kValue, 1, 2.0}));
}

} // namespace
} // namespace zk::clap::test
