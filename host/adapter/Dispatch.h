// The component's C entry: the dispatch record handed to the host, the factory, Open, Close,
// Lookup and one selector function per supported selector. Every function is static and
// thin: it finds the instance behind the record and forwards to zk::AudioUnitBase.
//
// Thread and state tags: see AudioUnitBase.h. No exception crosses these functions: Open
// reports any construction failure as memFullErr, and every selector function reports an
// escaping exception (in practice an allocation failure in prepare) the same way.
#pragma once

#include "AudioUnitBase.h"

#include <new>

namespace zk {

template <typename T> struct Dispatch {
    struct Record {
        AudioComponentPlugInInterface interface; // must stay first: the host's view of us
        T* instance;
        AudioComponentDescription description;
    };

    // [main-thread] One record per instance the host wants to open. Does not touch T.
    static AudioComponentPlugInInterface* Factory(const AudioComponentDescription* description) {
        if (description == nullptr) return nullptr;
        auto* record = new (std::nothrow) Record{};
        if (record == nullptr) return nullptr;
        record->interface.Open = &Open;
        record->interface.Close = &Close;
        record->interface.Lookup = &Lookup;
        record->interface.reserved = nullptr;
        record->instance = nullptr;
        record->description = *description;
        return &record->interface;
    }

    // [main-thread] Constructs the plug-in; any failure gives memFullErr and no instance.
    static OSStatus Open(void* self, AudioComponentInstance handle) {
        Record* record = get(self);
        try {
            record->instance = new T(handle, record->description);
        } catch (...) {
            record->instance = nullptr;
            return memFullErr;
        }
        return noErr;
    }

    // [main-thread] Destroys the instance (if any) and the record; the record is dead after.
    static OSStatus Close(void* self) {
        Record* record = get(self);
        delete record->instance;
        delete record;
        return noErr;
    }

    // [any-thread] The function serving a selector, or null.
    static AudioComponentMethod Lookup(SInt16 selector) {
        switch (selector) {
        case kAudioUnitInitializeSelect:
            return method(&Initialize);
        case kAudioUnitUninitializeSelect:
            return method(&Uninitialize);
        case kAudioUnitGetPropertyInfoSelect:
            return method(&GetPropertyInfo);
        case kAudioUnitGetPropertySelect:
            return method(&GetProperty);
        case kAudioUnitSetPropertySelect:
            return method(&SetProperty);
        case kAudioUnitGetParameterSelect:
            return method(&GetParameter);
        case kAudioUnitSetParameterSelect:
            return method(&SetParameter);
        case kAudioUnitResetSelect:
            return method(&Reset);
        case kAudioUnitAddPropertyListenerSelect:
            return method(&AddPropertyListener);
        case kAudioUnitRemovePropertyListenerSelect:
            return method(&RemovePropertyListener);
        case kAudioUnitRenderSelect:
            return method(&Render);
        case kAudioUnitAddRenderNotifySelect:
            return method(&AddRenderNotify);
        case kAudioUnitRemoveRenderNotifySelect:
            return method(&RemoveRenderNotify);
        case kAudioUnitScheduleParametersSelect:
            return method(&ScheduleParameters);
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
            return method(&RemovePropertyListenerWithUserData);
        case kMusicDeviceMIDIEventSelect:
            return method(&MIDIEvent);
        case kMusicDeviceSysExSelect:
            return method(&SysEx);
        default:
            return nullptr;
        }
    }

    // ---- Lifecycle and render ----------------------------------------------------------------
    // [main-thread] Checks formats against the channel configurations, then prepares.
    static OSStatus Initialize(void* self) {
        return guarded([&] { return unit(self).initialize(); });
    }
    // [main-thread]
    static OSStatus Uninitialize(void* self) { return unit(self).uninitialize(); }
    // [any-thread & while no render runs] Scope and element are ignored.
    static OSStatus Reset(void* self, AudioUnitScope, AudioUnitElement) {
        return guarded([&] { return unit(self).resetSelector(); });
    }
    // [render-thread & initialized]
    static OSStatus Render(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                           const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                           AudioBufferList* ioData) {
        return guarded(
            [&] { return unit(self).render(ioActionFlags, timeStamp, bus, frames, ioData); });
    }
    // [main-thread]
    static OSStatus AddRenderNotify(void* self, AURenderCallback proc, void* userData) {
        return unit(self).addRenderNotify(proc, userData);
    }
    // [main-thread]
    static OSStatus RemoveRenderNotify(void* self, AURenderCallback proc, void* userData) {
        return unit(self).removeRenderNotify(proc, userData);
    }
    // [render-thread, or while no render runs]
    static OSStatus MIDIEvent(void* self, UInt32 status, UInt32 data1, UInt32 data2,
                              UInt32 offsetSampleFrame) {
        return unit(self).midiEvent(status, data1, data2, offsetSampleFrame);
    }
    // [render-thread, or while no render runs] System-exclusive messages are not used.
    static OSStatus SysEx(void*, const UInt8*, UInt32) { return noErr; }

    // ---- Properties ------------------------------------------------------------------------
    // [main-thread] Writes each output only on success and only through a non-null pointer.
    static OSStatus GetPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, UInt32* outSize,
                                    Boolean* outWritable) {
        UInt32 size = 0;
        Boolean writable = false;
        const OSStatus err =
            guarded([&] { return unit(self).propertyInfo(id, scope, element, size, writable); });
        if (err != noErr) return err;
        if (outSize != nullptr) *outSize = size;
        if (outWritable != nullptr) *outWritable = writable;
        return noErr;
    }
    // [main-thread]
    static OSStatus GetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, void* outData, UInt32* ioDataSize) {
        return guarded(
            [&] { return unit(self).getProperty(id, scope, element, outData, ioDataSize); });
    }
    // [main-thread] Formats and frame limits only while no render runs.
    static OSStatus SetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, const void* inData, UInt32 inDataSize) {
        return guarded(
            [&] { return unit(self).setProperty(id, scope, element, inData, inDataSize); });
    }

    // ---- Parameters --------------------------------------------------------------------------
    // [any-thread]
    static OSStatus GetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue* outValue) {
        return unit(self).getParameter(id, scope, element, outValue);
    }
    // [any-thread]
    static OSStatus SetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue value,
                                 UInt32 bufferOffset) {
        return unit(self).setParameter(id, scope, element, value, bufferOffset);
    }
    // [any-thread] Applied at once in order; ramps jump to their end value. The first failure
    // stops the loop.
    static OSStatus ScheduleParameters(void* self, const AudioUnitParameterEvent* events,
                                       UInt32 count) {
        if (count == 0) return noErr;
        if (events == nullptr) return paramErr;
        AudioUnitBase& u = unit(self);
        for (UInt32 i = 0; i < count; ++i) {
            const AudioUnitParameterEvent& e = events[i];
            const float value = e.eventType == kParameterEvent_Immediate
                                    ? e.eventValues.immediate.value
                                    : e.eventValues.ramp.endValue;
            const OSStatus err = u.setParameter(e.parameter, e.scope, e.element, value, 0);
            if (err != noErr) return err;
        }
        return noErr;
    }

    // ---- Property listeners ----------------------------------------------------------------
    // [main-thread & no notification running on another thread]
    static OSStatus AddPropertyListener(void* self, AudioUnitPropertyID id,
                                        AudioUnitPropertyListenerProc proc, void* userData) {
        return guarded([&] {
            unit(self).addPropertyListener(id, proc, userData);
            return noErr;
        });
    }
    static OSStatus RemovePropertyListener(void* self, AudioUnitPropertyID id,
                                           AudioUnitPropertyListenerProc proc) {
        unit(self).removePropertyListener(id, proc);
        return noErr;
    }
    static OSStatus RemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID id,
                                                       AudioUnitPropertyListenerProc proc,
                                                       void* userData) {
        unit(self).removePropertyListenerWithUserData(id, proc, userData);
        return noErr;
    }

    // The instance behind a record (tests and tools).
    static T* instanceOf(void* self) { return get(self)->instance; }

private:
    static Record* get(void* self) { return static_cast<Record*>(self); }
    static AudioUnitBase& unit(void* self) { return *get(self)->instance; }

    template <typename F> static AudioComponentMethod method(F* fn) {
        return reinterpret_cast<AudioComponentMethod>(fn);
    }

    template <typename F> static OSStatus guarded(F&& f) noexcept {
        try {
            return f();
        } catch (...) {
            return memFullErr;
        }
    }
};

} // namespace zk
