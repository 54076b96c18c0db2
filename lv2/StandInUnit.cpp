#include "StandInUnit.h"

#include "RenderStatus.h"

#include <zkplatform/AudioUnitHost.h>

#include <cstring>
#include <new>

namespace zk::lv2 {
namespace {

constexpr UInt32 kRenderStatusSize = sizeof(RenderStatus);

// What the runtime's handle resolves to: the interface first, so `self` is the record.
struct Record {
    AudioComponentPlugInInterface interface;
    PortMirror* mirror;
};

// The mirror the factory binds the next instance to: set only around the runtime call that
// makes the instance, on this thread.
thread_local PortMirror* pendingMirror = nullptr;

PortMirror& mirrorOf(void* self) {
    return *static_cast<Record*>(self)->mirror;
}

OSStatus Open(void*, AudioComponentInstance) {
    return noErr;
}

OSStatus Close(void* self) {
    delete static_cast<Record*>(self);
    return noErr;
}

OSStatus GetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                      AudioUnitParameterValue* out) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (!PortMirror::hasParameter(id)) return kAudioUnitErr_InvalidParameter;
    if (out == nullptr) return paramErr;
    *out = mirrorOf(self).parameter(id);
    return noErr;
}

OSStatus SetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                      AudioUnitParameterValue value, UInt32) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (!PortMirror::hasParameter(id)) return kAudioUnitErr_InvalidParameter;
    mirrorOf(self).setParameter(id, value);
    return noErr;
}

OSStatus GetPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                         AudioUnitElement element, UInt32* outSize, Boolean* outWritable) {
    if (id != kRenderStatusProperty || !mirrorOf(self).renderStatus())
        return kAudioUnitErr_InvalidProperty;
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (element != 0) return kAudioUnitErr_InvalidElement;
    if (outSize != nullptr) *outSize = kRenderStatusSize;
    if (outWritable != nullptr) *outWritable = false;
    return noErr;
}

OSStatus GetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                     AudioUnitElement element, void* outData, UInt32* ioSize) {
    if (const OSStatus err = GetPropertyInfo(self, id, scope, element, nullptr, nullptr);
        err != noErr)
        return err;
    if (outData == nullptr || ioSize == nullptr) return paramErr;
    if (*ioSize < kRenderStatusSize) return kAudioUnitErr_InvalidPropertyValue;
    const auto words = *mirrorOf(self).renderStatus();
    const RenderStatus status{words[0], words[1]};
    std::memcpy(outData, &status, sizeof status);
    *ioSize = kRenderStatusSize;
    return noErr;
}

template <typename F> AudioComponentMethod method(F f) {
    return reinterpret_cast<AudioComponentMethod>(f);
}

AudioComponentMethod Lookup(SInt16 selector) {
    switch (selector) {
    case kAudioUnitGetParameterSelect:
        return method(&GetParameter);
    case kAudioUnitSetParameterSelect:
        return method(&SetParameter);
    case kAudioUnitGetPropertyInfoSelect:
        return method(&GetPropertyInfo);
    case kAudioUnitGetPropertySelect:
        return method(&GetProperty);
    default:
        return nullptr;
    }
}

AudioComponentPlugInInterface* factory(const AudioComponentDescription*) {
    if (pendingMirror == nullptr) return nullptr; // only StandInUnit makes instances
    auto* record = new (std::nothrow) Record{{&Open, &Close, &Lookup, nullptr}, pendingMirror};
    return record != nullptr ? &record->interface : nullptr;
}

// The component, made once per process and kept: instances of every UI share it.
ZKBundleRef component() {
    static const ZKBundleRef made = [] {
        // 'aufx' 'tvlp' 'Zlvk': an effect, the panel's stand-in, our maker code.
        const AudioComponentDescription description{0x61756678, 0x74766c70, 0x5a6c766b, 0, 0};
        ZKBundleRef bundle = nullptr;
        ZKBundleCreateInProcess(&description, "TolvaLite panel stand-in", 0x10000, &factory,
                                &bundle);
        return bundle;
    }();
    return made;
}

} // namespace

StandInUnit::StandInUnit(PortMirror& mirror) {
    const ZKBundleRef bundle = component();
    if (bundle == nullptr) return;
    pendingMirror = &mirror;
    AudioComponentInstance instance = nullptr;
    if (AudioComponentInstanceNew(bundle, &instance) == noErr) unit_ = instance;
    pendingMirror = nullptr;
}

StandInUnit::~StandInUnit() {
    if (unit_ != nullptr) AudioComponentInstanceDispose(unit_);
}

} // namespace zk::lv2
