// The panel's edits on their way to the host: gesture begin, value, gesture end, queued on the
// main thread and handed to the host as output events by the next process() or params.flush().
// One producer (the main thread) and one consumer (whichever thread runs process or flush; the
// host never runs both at once); lock-free and allocation-free, its slots made with it.
//
// A full queue loses nothing the host must hear: a value that finds no slot is sent later as the
// knob's value then, a gesture whose begin found no slot is not ended, and an end that found
// none is sent later.
#pragma once

#include "ParameterValues.h"

#include "abi/Events.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace zk::clap {

struct PanelEdit {
    enum Kind : uint8_t { Value, Begin, End };
    Kind kind = Value;
    uint32_t id = 0; // a knob's parameter ID
    float value = 0.0f;
};

class EventQueue {
public:
    static constexpr uint32_t kCapacity = 1024; // a power of two

    // [main-thread] Queues an edit of knob `edit.id`.
    void push(const PanelEdit& edit) {
        const uint32_t bit = 1u << edit.id;
        if (edit.kind == PanelEdit::End && (unbegun_.fetch_and(~bit) & bit) != 0) return;
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) < kCapacity) {
            slots_[tail % kCapacity] = edit;
            tail_.store(tail + 1, std::memory_order_release);
            return;
        }
        std::atomic<uint32_t>& owed = edit.kind == PanelEdit::Value ? staleValues_
                                      : edit.kind == PanelEdit::End ? owedEnds_
                                                                    : unbegun_;
        owed.fetch_or(bit, std::memory_order_release);
    }

    // [consumer] The oldest edit, or null when none waits; pop() drops it once it is sent.
    const PanelEdit* front() const {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        return head == tail_.load(std::memory_order_acquire) ? nullptr : &slots_[head % kCapacity];
    }
    void pop() {
        head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // [consumer] What a full queue left owed (bits by knob ID), taken; give back what could not
    // be sent.
    uint32_t takeStaleValues() { return staleValues_.exchange(0, std::memory_order_acquire); }
    uint32_t takeOwedEnds() { return owedEnds_.exchange(0, std::memory_order_acquire); }
    void giveBack(uint32_t staleValues, uint32_t owedEnds) {
        staleValues_.fetch_or(staleValues, std::memory_order_release);
        owedEnds_.fetch_or(owedEnds, std::memory_order_release);
    }

private:
    static_assert((kCapacity & (kCapacity - 1)) == 0);
    static_assert(plugin::kParamCount <= 32, "one bit per parameter");

    std::array<PanelEdit, kCapacity> slots_{};
    std::atomic<uint32_t> head_{0},
        tail_{0}; // free-running; the slot is the count modulo kCapacity
    std::atomic<uint32_t> staleValues_{0}, owedEnds_{0};
    std::atomic<uint32_t> unbegun_{0}; // the producer's own: gestures whose begin was lost
};

// [consumer] Everything queued, as output events at frame 0, oldest first, then what a full
// queue left owed (the knob's current value in `values`). What the host's list does not take
// stays for the next call.
void sendPanelEdits(EventQueue& queue, const plugin::ParameterValues& values,
                    const clap_output_events_t* out);

} // namespace zk::clap
