// The host side of the Audio Unit interface: opening a component bundle, the calls a host
// makes on an instance (each resolved through the instance's Lookup), and the process-wide
// parameter and event listener registry. Plug-ins call AudioUnitRender (to pull from a
// connected unit) and the notify functions; hosts and editors call the rest.
#pragma once

#include "zkplatform/AudioUnit.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Bundles -------------------------------------------------------------------------------
// A bundle is a folder NAME.component/ holding Contents/x86_64-linux/NAME.so and
// Contents/Resources/manifest.json, which names the description and the factory symbol.
typedef struct ZKBundle* ZKBundleRef;

// Failures of ZKBundleOpen besides paramErr.
enum : OSStatus {
    kZKBundleErr_NotFound = -43,       // no such folder, manifest or executable
    kZKBundleErr_BadManifest = -66700, // unreadable, oversized or malformed manifest
    kZKBundleErr_LoadFailed = -66701,  // executable cut short, for another CPU, or refused
    kZKBundleErr_NoFactory = -66702    // the factory symbol is missing
};

// Main thread. Opens the bundle's executable with dlopen and resolves its factory. The
// executable stays loaded for the rest of the process, also after ZKBundleClose.
// Errors: paramErr for null arguments; a negative OSStatus with a message in
// ZKBundleLastError() for a missing folder, unreadable or malformed manifest, an executable
// that is cut short or for another processor (checked before it is mapped), dlopen failure or
// missing factory symbol.
OSStatus ZKBundleOpen(const char* bundlePath, ZKBundleRef* outBundle);
// Drops the opener's reference; the record lives on until its last instance is disposed.
void ZKBundleClose(ZKBundleRef bundle);
const AudioComponentDescription* ZKBundleGetDescription(ZKBundleRef bundle);
const char* ZKBundleGetName(ZKBundleRef bundle);
UInt32 ZKBundleGetVersion(ZKBundleRef bundle);
const char* ZKBundleLastError(void); // thread-local message of the last failure, or ""

// Main thread. A component whose factory is code already in the process (a stand-in unit an
// editor adapter keeps for a host of another interface, a test double) rather than a bundle's
// executable. The record serves AudioComponentInstanceNew and the ZKBundleGet* calls as an
// opened bundle's does and is released with ZKBundleClose; `name` is copied. Errors: paramErr
// for a null argument or an empty name.
OSStatus ZKBundleCreateInProcess(const AudioComponentDescription* description, const char* name,
                                 UInt32 version, AudioComponentFactoryFunction factory,
                                 ZKBundleRef* outBundle);

// Main thread. Calls the factory and Open; on failure calls Close and returns Open's status.
// A factory that returns null gives memFullErr; more than kZKMaxInstances live instances too.
enum { kZKMaxInstances = 1024 };
OSStatus AudioComponentInstanceNew(ZKBundleRef bundle, AudioComponentInstance* outInstance);
// Main thread. Calls Close and forgets the instance; listeners keyed by it are left alone.
// Returns Close's status, or paramErr for a handle this runtime did not open.
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);

// ---- Calls on an instance ------------------------------------------------------------------
// Each resolves the selector through the instance's Lookup; a selector the plug-in refuses
// gives badComponentSelector, a handle this runtime did not open gives paramErr.
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outDataSize,
                                  Boolean* outWritable);
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioDataSize);
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, UInt32 inDataSize);
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue);
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               UInt32 bufferOffsetInFrames);
OSStatus AudioUnitScheduleParameters(AudioUnit unit, const AudioUnitParameterEvent* events,
                                     UInt32 numEvents);
OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element);
OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                      AudioUnitPropertyListenerProc proc, void* userData);
OSStatus AudioUnitRemovePropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                         AudioUnitPropertyListenerProc proc);
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc,
                                                     void* userData);
// Render thread.
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData);
OSStatus AudioUnitAddRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData);
OSStatus AudioUnitRemoveRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData);
OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 status, UInt32 data1, UInt32 data2,
                              UInt32 offsetSampleFrame);
OSStatus MusicDeviceSysEx(AudioUnit unit, const UInt8* data, UInt32 length);

// ---- Parameter and event listeners ---------------------------------------------------------
// One registry per process. A listener created with a run loop (any non-null value) hears its
// notifications on the main queue; one created with a null run loop hears them synchronously
// on the notifying thread. Instance handles are keys only: nothing here dereferences one.
// A value notification carries the value read from the unit at delivery time (for a unit this
// runtime opened), else the value AUParameterSet was given, else 0. Notification intervals
// and value granularity are accepted but not applied: every notification is delivered.
// Any thread; a listener may dispose itself (or others) from inside its callback.
typedef struct AUListenerBase* AUParameterListenerRef;
typedef AUParameterListenerRef AUEventListenerRef;

enum : UInt32 {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3
};
typedef UInt32 AudioUnitEventType;

typedef struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter mParameter;
        AudioUnitProperty mProperty;
    } mArgument;
} AudioUnitEvent;

typedef void (*AUParameterListenerProc)(void* inRefCon, void* inObject,
                                        const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);
typedef void (*AUEventListenerProc)(void* inCallbackRefCon, void* inObject,
                                    const AudioUnitEvent* inEvent, UInt64 inEventHostTime,
                                    AudioUnitParameterValue inParameterValue);

OSStatus AUListenerCreate(AUParameterListenerProc proc, void* userData, CFRunLoopRef runLoop,
                          CFStringRef runLoopMode, Float32 notificationInterval,
                          AUParameterListenerRef* outListener);
OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, CFRunLoopRef runLoop,
                               CFStringRef runLoopMode, Float32 notificationInterval,
                               Float32 valueChangeGranularity, AUEventListenerRef* outListener);
OSStatus AUListenerDispose(AUParameterListenerRef listener);
OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object,
                                const AudioUnitParameter* parameter);
OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object,
                                   const AudioUnitParameter* parameter);
OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object,
                                     const AudioUnitEvent* event);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event);

// Sets the parameter on its unit (when this runtime opened that unit), then tells every
// listener of that parameter except `sendingListener` (with the same `sendingObject`).
OSStatus AUParameterSet(AUParameterListenerRef sendingListener, void* sendingObject,
                        const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                        UInt32 bufferOffsetInFrames);
// Tells every listener of the parameter (or of every parameter of the unit when the ID is
// kAUParameterListener_AnyParameter) that it changed; listeners read the value themselves.
OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter);
// Delivers a gesture, value or property event to the event listeners registered for it.
OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                               const AudioUnitEvent* event);

#ifdef __cplusplus
}
#endif
