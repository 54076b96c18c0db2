// A tiny plug-in for the runtime tests: three parameters (0..10), a property that reports
// what the factory and Open were given, and a render that writes the frame count. Open
// fails when the subtype is 'fail' and throws when it is 'thrw'. It answers only some selectors, so
// the runtime's handling of refused selectors can be seen.
#include "FakeUnit.h"
#include "zkplatform/AudioUnitHost.h"

#include <atomic>
#include <new>
#include <stdexcept>

namespace {

// Subtypes are four ASCII codes with the first letter in the highest byte, so 0x66 is the f.
constexpr UInt32 kFailSubtype = 0x6661696c;  // 'fail'
constexpr UInt32 kThrowSubtype = 0x74687277; // 'thrw'
// Valid parameter IDs are 0 to 2, and they index Record::values directly.
constexpr UInt32 kParameterCount = 3;

// One open plug-in. interface has to stay the first member, because the factory hands out its
// address and self casts that same address back to the whole record.
struct Record {
    AudioComponentPlugInInterface interface;
    AudioComponentDescription description;
    AudioComponentInstance handle;
    float values[kParameterCount];
    bool initialized;
};

// Shared by all instances in the process and not reset anywhere here, so a test has to compare the
// values before and after a close.
std::atomic<int> closeCount{0};

// The pointer must be the one the factory returned, and Close must not have run on it yet.
Record& self(void* s) {
    return *static_cast<Record*>(s);
}

OSStatus Initialize(void* s) {
    self(s).initialized = true;
    return noErr;
}

OSStatus Uninitialize(void* s) {
    self(s).initialized = false;
    return noErr;
}

OSStatus GetProperty(void* s, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, void* out,
                     UInt32* size) {
    // The ID is checked before the buffer, so an unknown property is reported as such even when
    // out is null. Scope and element are ignored.
    if (id != kFakeUnitProperty_Opened) return kAudioUnitErr_InvalidProperty;
    // On entry size holds the room available, and on success it is set to the bytes written. A
    // larger buffer is accepted.
    if (!out || !size || *size < sizeof(FakeUnitOpened)) return paramErr;
    auto* opened = static_cast<FakeUnitOpened*>(out);
    opened->handle = self(s).handle;
    opened->subtype = self(s).description.componentSubType;
    opened->initialized = self(s).initialized ? 1 : 0;
    *size = sizeof(FakeUnitOpened);
    return noErr;
}

OSStatus GetParameter(void* s, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                      AudioUnitParameterValue* value) {
    // The order of the checks decides which error a call with several mistakes gets: scope first,
    // then the ID, then the pointer.
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (id >= kParameterCount) return kAudioUnitErr_InvalidParameter;
    if (!value) return paramErr;
    *value = self(s).values[id];
    return noErr;
}

OSStatus SetParameter(void* s, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                      AudioUnitParameterValue value, UInt32) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (id >= kParameterCount) return kAudioUnitErr_InvalidParameter;
    // A value outside the range is not an error but is moved to the nearest limit: -3 is stored as
    // 0 and 12 as 10.
    self(s).values[id] = value < 0 ? 0 : (value > 10 ? 10 : value);
    return noErr;
}

OSStatus Render(void* s, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32 bus,
                UInt32 frames, AudioBufferList* io) {
    // Rendering works only between Initialize and Uninitialize.
    if (!self(s).initialized) return kAudioUnitErr_Uninitialized;
    if (!io || bus != 0) return paramErr;
    // The bit is added to the flags the caller passed in, which stay set.
    if (flags) *flags |= kAudioUnitRenderAction_OutputIsSilence;
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b) {
        auto* data = static_cast<float*>((io->mBuffers + b)->mData);
        // A buffer with no data pointer is skipped. The others must have room for the requested
        // number of floats; for 64 frames each gets 64 samples of 64.0.
        for (UInt32 k = 0; data && k < frames; ++k)
            data[k] = static_cast<float>(frames);
    }
    return noErr;
}

// Events are applied in order and the first failure ends the loop, so the changes made before it
// remain in effect.
OSStatus ScheduleParameters(void* s, const AudioUnitParameterEvent* events, UInt32 count) {
    for (UInt32 k = 0; k < count; ++k) {
        const auto& e = events[k];
        const OSStatus status =
            SetParameter(s, e.parameter, e.scope, e.element, e.eventValues.immediate.value, 0);
        if (status != noErr) return status;
    }
    return noErr;
}

// Each argument gets its own decimal digits as long as data1, data2 and offset stay below 100:
// status 144, data1 60, data2 64 and offset 5 return -144606405. The result is negative and must
// not be read as a real error code.
OSStatus MIDIEvent(void*, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset) {
    // Echoes the arguments back in the status so the argument order can be checked.
    return -static_cast<OSStatus>(status * 1000000 + data1 * 10000 + data2 * 100 + offset);
}

// The functions have different signatures and are cast to one common type, so a caller must cast
// the result back to the signature that belongs to the selector before calling it. A null result
// means the selector is refused.
AudioComponentMethod Lookup(SInt16 selector) {
    switch (selector) {
    case kAudioUnitInitializeSelect:
        return reinterpret_cast<AudioComponentMethod>(Initialize);
    case kAudioUnitUninitializeSelect:
        return reinterpret_cast<AudioComponentMethod>(Uninitialize);
    case kAudioUnitGetPropertySelect:
        return reinterpret_cast<AudioComponentMethod>(GetProperty);
    case kAudioUnitGetParameterSelect:
        return reinterpret_cast<AudioComponentMethod>(GetParameter);
    case kAudioUnitSetParameterSelect:
        return reinterpret_cast<AudioComponentMethod>(SetParameter);
    case kAudioUnitRenderSelect:
        return reinterpret_cast<AudioComponentMethod>(Render);
    case kAudioUnitScheduleParametersSelect:
        return reinterpret_cast<AudioComponentMethod>(ScheduleParameters);
    case kMusicDeviceMIDIEventSelect:
        return reinterpret_cast<AudioComponentMethod>(MIDIEvent);
    default:
        return nullptr;
    }
}

OSStatus Open(void* s, AudioComponentInstance handle) {
    // Neither failure path frees the record. Close is the only function here that does.
    if (self(s).description.componentSubType == kFailSubtype) return -4242;
    if (self(s).description.componentSubType == kThrowSubtype) throw std::runtime_error("Open");
    // During Open the runtime does not know the handle yet.
    AudioUnitParameterValue v = 0;
    // Calls back into the runtime with the handle that is still being opened. An answer other than
    // paramErr makes Open fail with -1, so a successful open also proves that the early call was
    // refused.
    if (AudioUnitGetParameter(handle, 0, kAudioUnitScope_Global, 0, &v) != paramErr) return -1;
    self(s).handle = handle;
    return noErr;
}

// Frees the record made by the factory, so the interface pointer is dead afterwards, Lookup
// included.
OSStatus Close(void* s) {
    delete static_cast<Record*>(s);
    closeCount.fetch_add(1);
    return noErr;
}

} // namespace

// C linkage and default visibility let the function be found by its plain name in the loaded
// library. description must not be null.
extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface*
FakeUnitFactory(const AudioComponentDescription* description) {
    // The empty braces zero the record, so parameters start at 0 and the unit starts
    // uninitialized. A failed allocation gives null instead of an exception.
    auto* r = new (std::nothrow) Record{};
    if (!r) return nullptr;
    r->interface = {Open, Close, Lookup, nullptr};
    // A copy is kept because Open and GetProperty read the subtype later, when the caller's
    // description may be gone.
    r->description = *description;
    return &r->interface;
}

// The counter is local to this source file, so a test reads it through this exported function.
extern "C" __attribute__((visibility("default"))) int FakeUnitCloseCount() {
    return closeCount.load();
}
