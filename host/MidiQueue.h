// The fixed-size queue of MIDI events waiting for the next render. Plain data: events are
// queued on the render thread or while no render runs, and consumed by the render thread.
#pragma once

#include <array>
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
        if (count < kCapacity) events[count++] = event;
    }
    void clear() { count = 0; }
    uint32_t size() const { return count; }
    bool empty() const { return count == 0; }
    const MIDIEvent& operator[](uint32_t i) const { return events[i]; }

    // Stable order by offset without allocating: insertion sort keeps equal offsets in
    // arrival order and at 512 entries stays well inside a render's budget.
    void sortByOffset() {
        for (uint32_t i = 1; i < count; ++i) {
            const MIDIEvent e = events[i];
            uint32_t j = i;
            for (; j > 0 && events[j - 1].offset > e.offset; --j)
                events[j] = events[j - 1];
            events[j] = e;
        }
    }

private:
    std::array<MIDIEvent, kCapacity> events{};
    uint32_t count = 0;
};

} // namespace zk
