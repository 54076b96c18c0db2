#include "AudioUnitSeam.h"

#include "RenderStatus.h"

#include <zkplatform/AudioUnitHost.h>

namespace zk::ui {
namespace {

AudioUnitParameter parameterOf(AudioUnit au, AudioUnitParameterID id) {
    return AudioUnitParameter{au, id, kAudioUnitScope_Global, 0};
}

} // namespace

bool AudioUnitSeam::get(uint32_t id, float& value) const {
    if (unit_ == nullptr) return false;
    AudioUnitParameterValue read = 0;
    if (AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &read) != noErr) return false;
    value = read;
    return true;
}

void AudioUnitSeam::set(uint32_t id, float value) {
    const AudioUnitParameter p = parameterOf(unit_, id);
    AUParameterSet(nullptr, nullptr, &p, value, 0);
}

void AudioUnitSeam::gesture(uint32_t id, bool begin) {
    AudioUnitEvent event{};
    event.mEventType = begin ? kAudioUnitEvent_BeginParameterChangeGesture
                             : kAudioUnitEvent_EndParameterChangeGesture;
    event.mArgument.mParameter = parameterOf(unit_, id);
    AUEventListenerNotify(nullptr, nullptr, &event);
}

std::optional<plugin::Activity> AudioUnitSeam::activity() const {
    if (unit_ == nullptr) return std::nullopt;
    RenderStatus status;
    UInt32 bytes = sizeof status;
    if (AudioUnitGetProperty(unit_, kRenderStatusProperty, kAudioUnitScope_Global, 0, &status,
                             &bytes) != noErr)
        return std::nullopt;
    return plugin::Activity{status.renderCount, status.bypassed != 0};
}

} // namespace zk::ui
