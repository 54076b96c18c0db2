// The host's parameter-change lists and event list for process calls, with room fixed when
// made so that filling, passing and reading them never allocates.
#pragma once

#include "HostObject.h"
#include "abi/Events.h"
#include "abi/ParameterChanges.h"

#include <array>

namespace zk::vst3::test {

class ParamQueue : public HostObject<IParamValueQueue> {
public:
    static constexpr int32 kCapacity = 64;

    ParamID getParameterId() noexcept override { return id_; }
    int32 getPointCount() noexcept override { return count_; }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) noexcept override;
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) noexcept override;

    void reset(ParamID id) {
        id_ = id;
        count_ = 0;
    }

private:
    struct Point {
        int32 offset;
        ParamValue value;
    };
    ParamID id_ = kNoParamId;
    int32 count_ = 0;
    std::array<Point, kCapacity> points_{};
};

class ParameterChanges : public HostObject<IParameterChanges> {
public:
    static constexpr int32 kCapacity = 64;

    int32 getParameterCount() noexcept override { return count_; }
    IParamValueQueue* getParameterData(int32 index) noexcept override;
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) noexcept override;

    // A point for the host to pass: false when full.
    bool add(ParamID id, int32 sampleOffset, ParamValue value);
    void clear() { count_ = 0; }
    // The last value the list holds for `id` (what a processor reported), or `otherwise`.
    ParamValue last(ParamID id, ParamValue otherwise) const;
    int32 pointsFor(ParamID id) const;

private:
    int32 count_ = 0;
    std::array<ParamQueue, kCapacity> queues_{};
};

// No events in, none taken out: a host passes a list even to a plug-in without event buses.
class EventList : public HostObject<IEventList> {
public:
    int32 getEventCount() noexcept override { return 0; }
    tresult getEvent(int32, Event&) noexcept override { return kInvalidArgument; }
    tresult addEvent(Event&) noexcept override {
        ++refused_;
        return kResultFalse;
    }
    int refused() const { return refused_; }

private:
    int refused_ = 0;
};

} // namespace zk::vst3::test
