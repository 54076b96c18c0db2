// The component's C entry: the dispatch record handed to the host, the factory, Open, Close,
// Lookup and one selector function per supported selector. Every function is static and
// thin: it finds the instance behind the record and forwards to zk::AudioUnitBase.
//
// Thread and state tags: see AudioUnitBase.h. No exception crosses these functions: every one
// of them is noexcept and runs behind one barrier (`guarded`), which turns an escaping
// exception (in practice an allocation failure) into memFullErr and refuses a record without
// an instance (its Open failed) with paramErr instead of touching it.
#pragma once

#include "AudioUnitBase.h"
#include "RenderGate.h"

#include <new>

namespace zk {

template <typename T> struct Dispatch {
    struct Record {
        AudioComponentPlugInInterface interface; // must stay first: the host's view of us
        T* instance;
        AudioComponentDescription description;
        RenderGate gate; // render re-entry, and a Close that arrives during a render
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
    static OSStatus Open(void* self, AudioComponentInstance handle) noexcept {
        Record* record = get(self);
        if (record == nullptr) return paramErr;
        try {
            record->instance = new T(handle, record->description);
        } catch (...) {
            record->instance = nullptr;
            return memFullErr;
        }
        return noErr;
    }

    // [main-thread] Destroys the instance (if any) and the record; the record is dead after.
    // Called from inside a render of this instance (a render-notify or input callback), it
    // returns at once and the render destroys both on its way out.
    static OSStatus Close(void* self) noexcept {
        Record* record = get(self);
        if (record == nullptr) return paramErr;
        if (record->gate.requestClose()) destroy(record);
        return noErr;
    }

    // [any-thread] The function serving a selector, or null.
    static AudioComponentMethod Lookup(SInt16 selector) noexcept {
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
    static OSStatus Initialize(void* self) noexcept {
        return guarded(self, [&](AudioUnitBase& u) { return u.initialize(); });
    }
    // [main-thread]
    static OSStatus Uninitialize(void* self) noexcept {
        return guarded(self, [&](AudioUnitBase& u) { return u.uninitialize(); });
    }
    // [any-thread] Scope and element are ignored.
    static OSStatus Reset(void* self, AudioUnitScope, AudioUnitElement) noexcept {
        return guarded(self, [&](AudioUnitBase& u) { return u.resetSelector(); });
    }
    // [render-thread & initialized] A render that starts while one of this instance runs (the
    // unit is its own input, directly or through others) is refused before any notification.
    static OSStatus Render(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                           const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                           AudioBufferList* ioData) noexcept {
        Record* record = get(self);
        if (record == nullptr || record->instance == nullptr) return paramErr;
        if (!record->gate.enter()) return kAudioUnitErr_CannotDoInCurrentContext;
        const OSStatus status = guarded(self, [&](AudioUnitBase& u) {
            return u.render(ioActionFlags, timeStamp, bus, frames, ioData);
        });
        if (record->gate.leave()) destroy(record); // closed by a callback of this render
        return status;
    }
    // [main-thread]
    static OSStatus AddRenderNotify(void* self, AURenderCallback proc, void* userData) noexcept {
        return guarded(self, [&](AudioUnitBase& u) { return u.addRenderNotify(proc, userData); });
    }
    // [main-thread]
    static OSStatus RemoveRenderNotify(void* self, AURenderCallback proc, void* userData) noexcept {
        return guarded(self,
                       [&](AudioUnitBase& u) { return u.removeRenderNotify(proc, userData); });
    }
    // [render-thread, or while no render runs]
    static OSStatus MIDIEvent(void* self, UInt32 status, UInt32 data1, UInt32 data2,
                              UInt32 offsetSampleFrame) noexcept {
        return guarded(self, [&](AudioUnitBase& u) {
            return u.midiEvent(status, data1, data2, offsetSampleFrame);
        });
    }
    // [render-thread, or while no render runs] System-exclusive messages are not used.
    static OSStatus SysEx(void* self, const UInt8*, UInt32) noexcept {
        return guarded(self, [](AudioUnitBase&) { return OSStatus{noErr}; });
    }

    // ---- Properties ------------------------------------------------------------------------
    // [main-thread] Writes each output only on success and only through a non-null pointer.
    static OSStatus GetPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, UInt32* outSize,
                                    Boolean* outWritable) noexcept {
        return guarded(self, [&](AudioUnitBase& u) {
            UInt32 size = 0;
            Boolean writable = false;
            const OSStatus err = u.propertyInfo(id, scope, element, size, writable);
            if (err != noErr) return err;
            if (outSize != nullptr) *outSize = size;
            if (outWritable != nullptr) *outWritable = writable;
            return OSStatus{noErr};
        });
    }
    // [main-thread]
    static OSStatus GetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, void* outData,
                                UInt32* ioDataSize) noexcept {
        return guarded(self, [&](AudioUnitBase& u) {
            return u.getProperty(id, scope, element, outData, ioDataSize);
        });
    }
    // [main-thread] Formats and frame limits only while no render runs.
    static OSStatus SetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, const void* inData,
                                UInt32 inDataSize) noexcept {
        return guarded(self, [&](AudioUnitBase& u) {
            return u.setProperty(id, scope, element, inData, inDataSize);
        });
    }

    // ---- Parameters --------------------------------------------------------------------------
    // [any-thread]
    static OSStatus GetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element,
                                 AudioUnitParameterValue* outValue) noexcept {
        return guarded(
            self, [&](AudioUnitBase& u) { return u.getParameter(id, scope, element, outValue); });
    }
    // [any-thread] From the render thread too: allocates nothing, takes no lock.
    static OSStatus SetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue value,
                                 UInt32 bufferOffset) noexcept {
        return guarded(self, [&](AudioUnitBase& u) {
            return u.setParameter(id, scope, element, value, bufferOffset);
        });
    }
    // [any-thread] Applied at once in order; ramps jump to their end value. The first failure
    // stops the loop.
    static OSStatus ScheduleParameters(void* self, const AudioUnitParameterEvent* events,
                                       UInt32 count) noexcept {
        return guarded(self, [&](AudioUnitBase& u) {
            if (count == 0) return OSStatus{noErr};
            if (events == nullptr) return OSStatus{paramErr};
            for (UInt32 i = 0; i < count; ++i) {
                const AudioUnitParameterEvent& e = events[i];
                const float value = e.eventType == kParameterEvent_Immediate
                                        ? e.eventValues.immediate.value
                                        : e.eventValues.ramp.endValue;
                const OSStatus err = u.setParameter(e.parameter, e.scope, e.element, value, 0);
                if (err != noErr) return err;
            }
            return OSStatus{noErr};
        });
    }

    // ---- Property listeners ----------------------------------------------------------------
    // [main-thread & no notification running on another thread]
    static OSStatus AddPropertyListener(void* self, AudioUnitPropertyID id,
                                        AudioUnitPropertyListenerProc proc,
                                        void* userData) noexcept {
        return guarded(self, [&](AudioUnitBase& u) {
            u.addPropertyListener(id, proc, userData);
            return OSStatus{noErr};
        });
    }
    static OSStatus RemovePropertyListener(void* self, AudioUnitPropertyID id,
                                           AudioUnitPropertyListenerProc proc) noexcept {
        return guarded(self, [&](AudioUnitBase& u) {
            u.removePropertyListener(id, proc);
            return OSStatus{noErr};
        });
    }
    static OSStatus RemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID id,
                                                       AudioUnitPropertyListenerProc proc,
                                                       void* userData) noexcept {
        return guarded(self, [&](AudioUnitBase& u) {
            u.removePropertyListenerWithUserData(id, proc, userData);
            return OSStatus{noErr};
        });
    }

    // The instance behind a record (tests and tools).
    static T* instanceOf(void* self) { return get(self)->instance; }

private:
    static Record* get(void* self) { return static_cast<Record*>(self); }

    static void destroy(Record* record) noexcept {
        delete record->instance;
        delete record;
    }

    template <typename F> static AudioComponentMethod method(F* fn) {
        return reinterpret_cast<AudioComponentMethod>(fn);
    }

    // The one barrier: no instance, no call; no exception out.
    template <typename F> static OSStatus guarded(void* self, F&& f) noexcept {
        Record* record = get(self);
        if (record == nullptr || record->instance == nullptr) return paramErr;
        try {
            return f(*record->instance);
        } catch (...) {
            return memFullErr;
        }
    }
};

} // namespace zk
