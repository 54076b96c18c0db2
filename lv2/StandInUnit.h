// The unit behind the panel in an LV2 UI. The panel's controller reaches its effect only through
// the platform runtime's calls, and in an LV2 host no effect is in reach (the UI shares no
// memory with the plug-in): the runtime holds this stand-in instead, an in-process component
// whose instances read and write a PortMirror. It answers GetParameter and SetParameter for
// parameters 0 to 4 and GetPropertyInfo and GetProperty for the render status (64000), in the
// global scope; it refuses every other selector and renders nothing. What the controller sets
// with AUParameterSet lands in the mirror and reaches the runtime's listeners, as with a real
// unit. [ui thread]
#pragma once

#include "PortMirror.h"

#include <zkplatform/AudioUnit.h>

namespace zk::lv2 {

class StandInUnit {
public:
    // An instance over `mirror`, which must outlive it. unit() is null when the runtime refused
    // (out of instances or memory).
    explicit StandInUnit(PortMirror& mirror);
    ~StandInUnit(); // disposes the instance
    StandInUnit(const StandInUnit&) = delete;
    StandInUnit& operator=(const StandInUnit&) = delete;

    AudioUnit unit() const { return unit_; }

private:
    AudioUnit unit_ = nullptr;
};

} // namespace zk::lv2
