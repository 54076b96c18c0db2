// The LV2 side of the panel. Port events from the host go into the mirror the stand-in unit
// reads; the panel's edits, which the runtime hands to an event listener on the stand-in unit,
// go to the host: a knob's value as a write to its port, the begin and end of a gesture as
// touch notifications when the host offers ui:touch. The listener hears synchronously, so a
// drag reaches the host in order: touch(port, true), the port writes, touch(port, false).
// [ui thread]
#pragma once

#include "PortMirror.h"

#include <lv2/ui/ui.h>
#include <zkplatform/AudioUnitHost.h>

#include <cstdint>

namespace zk::lv2 {

class PortBridge {
public:
    struct Host {
        LV2UI_Write_Function write = nullptr; // required
        LV2UI_Controller controller = nullptr;
        const LV2UI_Touch* touch = nullptr; // optional
    };

    // Listens to the panel's edits of `unit`, whose values live in `mirror`. Throws
    // std::bad_alloc when the listener cannot be made.
    PortBridge(PortMirror& mirror, AudioUnit unit, const Host& host);
    ~PortBridge();
    PortBridge(const PortBridge&) = delete;
    PortBridge& operator=(const PortBridge&) = delete;

    // A port event: only plain float values (format 0, four bytes) of the ports the panel
    // follows are taken; anything else is ignored. Nothing is written back to the host.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);

private:
    static void heard(void* self, void* object, const AudioUnitEvent* event, UInt64 hostTime,
                      AudioUnitParameterValue value);

    PortMirror& mirror_;
    AudioUnit unit_;
    Host host_;
    AUEventListenerRef listener_ = nullptr;
};

} // namespace zk::lv2
