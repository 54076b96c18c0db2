#include "PortBridge.h"

#include <new>

namespace zk::lv2 {

PortBridge::PortBridge(PortMirror& mirror, AudioUnit unit, const Host& host)
    : mirror_(mirror), unit_(unit), host_(host) {
    // No run loop: the listener hears on the thread that notifies, the UI thread, at once.
    if (AUEventListenerCreate(&PortBridge::heard, this, nullptr, nullptr, 0, 0, &listener_) !=
        noErr)
        throw std::bad_alloc();
    for (const AudioUnitEventType type :
         {kAudioUnitEvent_ParameterValueChange, kAudioUnitEvent_BeginParameterChangeGesture,
          kAudioUnitEvent_EndParameterChangeGesture}) {
        AudioUnitEvent event{};
        event.mEventType = type;
        event.mArgument.mParameter = {unit_, kAUParameterListener_AnyParameter,
                                      kAudioUnitScope_Global, 0};
        if (AUEventListenerAddEventType(listener_, nullptr, &event) != noErr) {
            AUListenerDispose(listener_);
            throw std::bad_alloc();
        }
    }
}

PortBridge::~PortBridge() {
    AUListenerDispose(listener_);
}

void PortBridge::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (format != 0 || size != sizeof(float) || buffer == nullptr) return;
    mirror_.report(port, *static_cast<const float*>(buffer));
}

void PortBridge::heard(void* self, void*, const AudioUnitEvent* event, UInt64,
                       AudioUnitParameterValue value) {
    auto* bridge = static_cast<PortBridge*>(self);
    const AudioUnitParameter& p = event->mArgument.mParameter;
    // Only the knobs are the panel's to change; the port index is the parameter ID.
    if (p.mAudioUnit != bridge->unit_ || p.mParameterID >= kKnobCount) return;
    const Host& host = bridge->host_;
    switch (event->mEventType) {
    case kAudioUnitEvent_ParameterValueChange:
        host.write(host.controller, p.mParameterID, sizeof value, 0, &value);
        break;
    case kAudioUnitEvent_BeginParameterChangeGesture:
    case kAudioUnitEvent_EndParameterChangeGesture:
        if (host.touch != nullptr && host.touch->touch != nullptr)
            host.touch->touch(host.touch->handle, p.mParameterID,
                              event->mEventType == kAudioUnitEvent_BeginParameterChangeGesture);
        break;
    default:
        break;
    }
}

} // namespace zk::lv2
