// The processing half of a plug-in as the host manages it: buses, activation and the
// processor's state.
#pragma once

#include "Unknown.h"

#include <cstddef>

namespace zk::vst3 {

class IBStream;

enum MediaTypes : MediaType { kAudio = 0, kEvent = 1 };
enum BusDirections : BusDirection { kInput = 0, kOutput = 1 };
enum BusTypes : BusType { kMain = 0, kAux = 1 };
enum IoModes : IoMode { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

struct BusInfo {
    enum : uint32 {
        kDefaultActive = 1 << 0,    // the host should activate it from the start
        kIsControlVoltage = 1 << 1, // audio-rate control data, never for speakers
    };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount; // for an event bus: its MIDI channels
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel; // -1: all
};

// Calls in [main] unless tagged otherwise; buses and their activation only while inactive.
class IComponent : public IPluginBase {
public:
    static constexpr Uid kIid{0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802};

    // The class of the controller to make for this component (before initialize).
    virtual tresult getControllerClassId(TUID classId) noexcept = 0;
    virtual tresult setIoMode(IoMode mode) noexcept = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) noexcept = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index,
                               BusInfo& bus) noexcept = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) noexcept = 0;
    // Every bus starts inactive; a host activates those it will feed.
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index,
                                TBool state) noexcept = 0;
    virtual tresult setActive(TBool state) noexcept = 0;
    // The processor's whole state, read from or written to the host's stream.
    virtual tresult setState(IBStream* state) noexcept = 0;
    virtual tresult getState(IBStream* state) noexcept = 0;

protected:
    ~IComponent() = default;
};

static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 &&
              offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);

} // namespace zk::vst3
