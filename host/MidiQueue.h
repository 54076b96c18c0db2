// The fixed-size queue of MIDI events waiting for the next render. Events are queued on the
// render thread or while no render runs, and consumed by the render thread. The count alone is
// atomic, because the Reset selector may empty the queue from another thread while a render
// runs: the render then delivers the events it had already counted.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace zk {

struct MIDIEvent {
    uint32_t offset = 0; // frame within the next rendered block
    uint8_t status = 0;  // status byte
    uint8_t data1 = 0;   // 0..127
    uint8_t data2 = 0;   // 0..127
};

class MidiQueue {
public:
    static constexpr uint32_t kCapacity = 512;

    // Drops the event (and still reports success to the host) when the queue is full.
    void push(const MIDIEvent& event) {
        const uint32_t n = count.load(std::memory_order_relaxed);
        if (n >= kCapacity) return;
        events[n] = event;
        count.store(n + 1, std::memory_order_release);
    }
    void clear() { count.store(0, std::memory_order_relaxed); }
    uint32_t size() const { return count.load(std::memory_order_acquire); }
    bool empty() const { return size() == 0; }
    const MIDIEvent& operator[](uint32_t i) const { return events[i]; }

    // Stable order by offset without allocating: insertion sort keeps equal offsets in
    // arrival order and at 512 entries stays well inside a render's budget. Returns the number
    // of events sorted.
    uint32_t sortByOffset() {
        const uint32_t n = size();
        for (uint32_t i = 1; i < n; ++i) {
            const MIDIEvent e = events[i];
            uint32_t j = i;
            for (; j > 0 && events[j - 1].offset > e.offset; --j)
                events[j] = events[j - 1];
            events[j] = e;
        }
        return n;
    }

private:
    std::array<MIDIEvent, kCapacity> events{};
    std::atomic<uint32_t> count{0};
};

} // namespace zk
