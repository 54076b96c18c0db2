// The Audio Unit calls on an instance: resolve the handle, ask the plug-in's Lookup for the
// selector, and call what it returns with that selector's exact argument list.
#include "host_runtime.h"

namespace {

// Calls selector `selector` of `unit` as a function of type OSStatus(void*, Args...).
template <typename... Args> OSStatus callSelector(AudioUnit unit, SInt16 selector, Args... args) {
    // The handle is resolved afresh on each call, and one that does not resolve gives paramErr
    // before any plug-in code runs.
    AudioComponentPlugInInterface* plugin = zk::platform::resolveInstance(unit);
    if (!plugin) return paramErr;
    const AudioComponentMethod method = plugin->Lookup(selector);
    // An unsupported selector gets its own status, so a host can tell a missing feature from a bad
    // handle.
    if (!method) return badComponentSelector;
    using Exact = OSStatus (*)(void*, Args...);
    // The plug-in's interface pointer goes first, as the method's void* self. The function type is
    // built from the deduced argument types and the compiler cannot check it against the plug-in,
    // so each wrapper has to pass variables of exactly the declared types: a plain int literal in
    // place of an Int16 or a float would change the signature being called.
    return reinterpret_cast<Exact>(method)(plugin, args...);
}

} // namespace

extern "C" {

// With no extra arguments the pack is empty and the method is called as OSStatus(void*).
OSStatus AudioUnitInitialize(AudioUnit unit) {
    return callSelector(unit, kAudioUnitInitializeSelect);
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
    return callSelector(unit, kAudioUnitUninitializeSelect);
}

// The result pointers go through unchecked, so how a null one is treated is up to the plug-in.
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outDataSize,
                                  Boolean* outWritable) {
    return callSelector(unit, kAudioUnitGetPropertyInfoSelect, id, scope, element, outDataSize,
                        outWritable);
}

// The size is a pointer here, letting the plug-in write it back, while AudioUnitSetProperty passes
// it by value; the two argument lists are not interchangeable.
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioDataSize) {
    return callSelector(unit, kAudioUnitGetPropertySelect, id, scope, element, outData, ioDataSize);
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, UInt32 inDataSize) {
    return callSelector(unit, kAudioUnitSetPropertySelect, id, scope, element, inData, inDataSize);
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue) {
    return callSelector(unit, kAudioUnitGetParameterSelect, id, scope, element, outValue);
}

// `value` keeps its own type through the template. A C variadic call would promote a float to
// double, and the plug-in's method would then read the wrong argument.
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               UInt32 bufferOffsetInFrames) {
    return callSelector(unit, kAudioUnitSetParameterSelect, id, scope, element, value,
                        bufferOffsetInFrames);
}

// The event array is neither copied nor checked against `numEvents` here, so it has to stay valid
// for the whole call.
OSStatus AudioUnitScheduleParameters(AudioUnit unit, const AudioUnitParameterEvent* events,
                                     UInt32 numEvents) {
    return callSelector(unit, kAudioUnitScheduleParametersSelect, events, numEvents);
}

OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
    return callSelector(unit, kAudioUnitResetSelect, scope, element);
}

OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                      AudioUnitPropertyListenerProc proc, void* userData) {
    return callSelector(unit, kAudioUnitAddPropertyListenerSelect, id, proc, userData);
}

// Identifies the listener by property and procedure alone. The variant below also passes
// `userData`, and uses a separate selector because its argument list is longer.
OSStatus AudioUnitRemovePropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                         AudioUnitPropertyListenerProc proc) {
    return callSelector(unit, kAudioUnitRemovePropertyListenerSelect, id, proc);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc,
                                                     void* userData) {
    return callSelector(unit, kAudioUnitRemovePropertyListenerWithUserDataSelect, id, proc,
                        userData);
}

// Runs on the caller's thread and repeats the handle resolution and Lookup for each block, so the
// cost of both is part of every render. Flags and buffers are passed by pointer, so the plug-in
// works on the caller's own data.
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData) {
    return callSelector(unit, kAudioUnitRenderSelect, ioActionFlags, inTimeStamp, inOutputBusNumber,
                        inNumberFrames, ioData);
}

OSStatus AudioUnitAddRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData) {
    return callSelector(unit, kAudioUnitAddRenderNotifySelect, proc, userData);
}

// Takes the same procedure and `userData` pair as the add call, so a plug-in can tell apart two
// registrations of one procedure.
OSStatus AudioUnitRemoveRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData) {
    return callSelector(unit, kAudioUnitRemoveRenderNotifySelect, proc, userData);
}

// The message travels as separate values, not packed bytes: a note-on for middle C is status 0x90,
// data1 60 and a velocity in data2. No range is checked here.
OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 status, UInt32 data1, UInt32 data2,
                              UInt32 offsetSampleFrame) {
    return callSelector(unit, kMusicDeviceMIDIEventSelect, status, data1, data2, offsetSampleFrame);
}

// Longer messages go by pointer and length, with no copy made here, so the bytes must stay valid
// until the call returns.
OSStatus MusicDeviceSysEx(AudioUnit unit, const UInt8* data, UInt32 length) {
    return callSelector(unit, kMusicDeviceSysExSelect, data, length);
}

} // extern "C"
