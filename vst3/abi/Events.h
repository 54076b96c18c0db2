// Event buses (notes, MIDI data): declared so far as a host may pass an event list to any
// processor; our plug-ins have no event bus and never read one.
#pragma once

#include "Unknown.h"

#include <cstddef>

namespace zk::vst3 {

// One event. The type-specific part (notes, data, expressions, chords) is held as raw bytes
// of its size and alignment; nothing of ours reads it.
struct Event {
    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    alignas(8) uint8 payload[24];
};

// [audio]
class IEventList : public FUnknown {
public:
    static constexpr Uid kIid{0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44};

    virtual int32 getEventCount() noexcept = 0;
    virtual tresult getEvent(int32 index, Event& e) noexcept = 0;
    virtual tresult addEvent(Event& e) noexcept = 0;

protected:
    ~IEventList() = default;
};

static_assert(sizeof(Event) == 48 && offsetof(Event, ppqPosition) == 8 &&
              offsetof(Event, type) == 18 && offsetof(Event, payload) == 24);

} // namespace zk::vst3
