// Opens a unit through its component entry and calls it the way a host does: every call is
// resolved through Lookup and made through the exact C prototype.
#pragma once

#include "FloatFormat.h"
#include "adapter/Dispatch.h"

#include "zkplatform/AudioUnitHost.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace zk::test {

// Drives a unit through its C entry points and supplies the formats and buffers that tests need
// for it. Host builds the record from a description, opens it with a handle of its own and closes
// it on destruction; its wrappers funnel into call, which looks the selector up and casts the
// method to the prototype given. prepareStereo then takes an open Host to the initialized state,
// and Buffers provides the output list for a render. Wrappers return the unit's status untouched,
// so tests can expect errors as well as success.
constexpr UInt32 fourCC(const char (&s)[5]) {
    return UInt32(UInt8(s[0])) << 24 | UInt32(UInt8(s[1])) << 16 | UInt32(UInt8(s[2])) << 8 |
           UInt32(UInt8(s[3]));
}

// The array type of subtype accepts exactly four characters plus the terminator. Flags and mask
// are zero.
inline AudioComponentDescription describe(UInt32 type, const char (&subtype)[5] = "test") {
    return AudioComponentDescription{type, fourCC(subtype), fourCC("Zlvk"), 0, 0};
}

// Owns one record from Factory to Close. The instance handle is the address of a member, so it is
// unique per live Host and ends with it.
template <typename T> class Host {
public:
    // The temporary description lasts until the delegated constructor finishes, so Factory can
    // read it through the pointer.
    explicit Host(UInt32 type = kAudioUnitType_Effect) : Host(describe(type)) {}
    explicit Host(const AudioComponentDescription& description)
        : plugin(Dispatch<T>::Factory(&description)),
          handle(reinterpret_cast<AudioComponentInstance>(&handleTag)) {
        // The status is stored because a constructor can't return it. Tests of failing units read
        // it; others can go on to use unit().
        openStatus = plugin->Open(plugin, handle);
    }
    ~Host() {
        // A test that calls plugin->Close itself must set closed, or the record would be closed a
        // second time here.
        if (!closed) plugin->Close(plugin);
    }
    // A copy would close the same record again and carry a handle pointing into the other object.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Valid only while an instance exists: after a failed Open, instanceOf gives null and there is
    // nothing to dereference.
    T& unit() { return *Dispatch<T>::instanceOf(plugin); }
    AudioComponentInstance instance() const { return handle; }

    // Fn has to match the selector's C prototype exactly, since the cast removes all type
    // checking. The arguments are deduced by value and converted to Fn's parameter types at the
    // call, while plugin is passed first as self.
    template <typename Fn, typename... A> OSStatus call(SInt16 selector, A... args) {
        const AudioComponentMethod m = plugin->Lookup(selector);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return a status.
        EXPECT_NE(m, nullptr) << "selector " << selector;
        return reinterpret_cast<Fn>(m)(plugin, args...);
    }

    OSStatus initialize() { return call<OSStatus (*)(void*)>(kAudioUnitInitializeSelect); }
    OSStatus uninitialize() { return call<OSStatus (*)(void*)>(kAudioUnitUninitializeSelect); }
    OSStatus reset() {
        return call<OSStatus (*)(void*, AudioUnitScope, AudioUnitElement)>(
            kAudioUnitResetSelect, kAudioUnitScope_Global, AudioUnitElement{0});
    }
    // Status, size and writability are separate results, so a test can pass null for either
    // pointer to probe how the unit handles it.
    OSStatus info(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                  UInt32* size, Boolean* writable) {
        return call<OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement,
                                 UInt32*, Boolean*)>(kAudioUnitGetPropertyInfoSelect, id, scope,
                                                     element, size, writable);
    }
    OSStatus get(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                 UInt32* size) {
        return call<OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement,
                                 void*, UInt32*)>(kAudioUnitGetPropertySelect, id, scope, element,
                                                  data, size);
    }
    OSStatus set(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                 const void* data, UInt32 size) {
        return call<OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement,
                                 const void*, UInt32)>(kAudioUnitSetPropertySelect, id, scope,
                                                       element, data, size);
    }
    template <typename V>
    OSStatus setValue(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                      const V& value) {
        return set(id, scope, element, &value, sizeof value);
    }
    // Passes the size of V as the capacity and drops the size written back. Use get when the
    // returned size matters.
    template <typename V>
    OSStatus getValue(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                      V& value) {
        UInt32 size = sizeof value;
        return get(id, scope, element, &value, &size);
    }
    OSStatus getParam(AudioUnitParameterID id, AudioUnitScope scope, Float32* value) {
        return call<OSStatus (*)(void*, AudioUnitParameterID, AudioUnitScope, AudioUnitElement,
                                 AudioUnitParameterValue*)>(kAudioUnitGetParameterSelect, id, scope,
                                                            AudioUnitElement{0}, value);
    }
    Float32 param(AudioUnitParameterID id) {
        // An unlikely value, so a read that succeeds without writing doesn't pass for a real one.
        Float32 v = -12345.0f;
        EXPECT_EQ(getParam(id, kAudioUnitScope_Global, &v), noErr);
        return v;
    }
    OSStatus setParam(AudioUnitParameterID id, Float32 value,
                      AudioUnitScope scope = kAudioUnitScope_Global) {
        // Element 0 and buffer offset 0 are fixed: the write applies to the start of the slice.
        return call<OSStatus (*)(void*, AudioUnitParameterID, AudioUnitScope, AudioUnitElement,
                                 AudioUnitParameterValue, UInt32)>(
            kAudioUnitSetParameterSelect, id, scope, AudioUnitElement{0}, value, UInt32{0});
    }
    OSStatus schedule(const std::vector<AudioUnitParameterEvent>& events) {
        return call<OSStatus (*)(void*, const AudioUnitParameterEvent*, UInt32)>(
            kAudioUnitScheduleParametersSelect, events.data(), UInt32(events.size()));
    }
    OSStatus addListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* data) {
        return call<OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitPropertyListenerProc, void*)>(
            kAudioUnitAddPropertyListenerSelect, id, proc, data);
    }
    // Names no user data, so it drops every registration of proc on this property. The overload
    // below removes only those that also match data.
    OSStatus removeListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) {
        return call<OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitPropertyListenerProc)>(
            kAudioUnitRemovePropertyListenerSelect, id, proc);
    }
    OSStatus removeListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                            void* data) {
        return call<OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitPropertyListenerProc, void*)>(
            kAudioUnitRemovePropertyListenerWithUserDataSelect, id, proc, data);
    }
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus,
                    UInt32 frames, AudioBufferList* io) {
        return call<OSStatus (*)(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                 UInt32, AudioBufferList*)>(kAudioUnitRenderSelect, flags, ts, bus,
                                                            frames, io);
    }
    OSStatus addRenderNotify(AURenderCallback proc, void* data) {
        return call<OSStatus (*)(void*, AURenderCallback, void*)>(kAudioUnitAddRenderNotifySelect,
                                                                  proc, data);
    }
    OSStatus removeRenderNotify(AURenderCallback proc, void* data) {
        return call<OSStatus (*)(void*, AURenderCallback, void*)>(
            kAudioUnitRemoveRenderNotifySelect, proc, data);
    }
    OSStatus midi(UInt32 status, UInt32 d1, UInt32 d2, UInt32 offset) {
        return call<OSStatus (*)(void*, UInt32, UInt32, UInt32, UInt32)>(
            kMusicDeviceMIDIEventSelect, status, d1, d2, offset);
    }

    // The unit's float format as a host may send it, without IsPacked: every format set in
    // the tests also exercises the unit's normalisation.
    static AudioStreamBasicDescription format(Float64 rate, UInt32 channels) {
        AudioStreamBasicDescription f = floatFormat(rate, channels);
        // Clears this one flag and leaves the rest of the format as floatFormat made it.
        f.mFormatFlags &= ~kAudioFormatFlagIsPacked;
        return f;
    }
    OSStatus setFormat(AudioUnitScope scope, Float64 rate, UInt32 channels,
                       AudioUnitElement element = 0) {
        return setValue(kAudioUnitProperty_StreamFormat, scope, element, format(rate, channels));
    }

    // Declared before handle to match the initializer order; openStatus gets its default first and
    // the result of Open in the constructor body.
    AudioComponentPlugInInterface* plugin;
    OSStatus openStatus = noErr;
    bool closed = false; // a test closed the record itself

private:
    AudioComponentInstance handle;
    int handleTag = 0;
};

// Stereo at 48 kHz, up to `frames` per slice, an effect's input pulled from `input`, then
// initialized. A failure is fatal to the test: call it inside ASSERT_NO_FATAL_FAILURE.
template <typename T>
void prepareStereo(Host<T>& host, UInt32 frames, AURenderCallbackStruct input) {
    // An instrument takes no audio input, so the input format and the callback are set for effects
    // only.
    if (!host.unit().isInstrument()) {
        ASSERT_EQ(host.setFormat(kAudioUnitScope_Input, 48000, 2), noErr);
        ASSERT_EQ(
            host.setValue(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, input),
            noErr);
    }
    ASSERT_EQ(host.setFormat(kAudioUnitScope_Output, 48000, 2), noErr);
    ASSERT_EQ(
        host.setValue(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, frames),
        noErr);
    // Comes last, so that initialization sees the formats, the callback and the slice size already
    // in place.
    ASSERT_EQ(host.initialize(), noErr);
}

// An AudioBufferList with room for `n` buffers, each pointing at `frames` floats (or null).
class Buffers {
public:
    // AudioBufferList ends in a variable-length array, so its bytes come from a vector of
    // max_align_t, which keeps the cast in list() aligned. The division rounds down and the extra
    // unit covers the remainder: 40 bytes in 16-byte units give 2 + 1 = 3. Space is reserved for
    // kMaxChannels buffers whatever n is, so n must not exceed that.
    Buffers(UInt32 n, UInt32 frames, bool allocate = true)
        : storage((sizeof(AudioBufferList) + kMaxChannels * sizeof(AudioBuffer)) /
                      sizeof(std::max_align_t) +
                  1),
          samples(size_t{n} * frames, 0.0f) {
        list()->mNumberBuffers = n;
        for (UInt32 c = 0; c < n; ++c)
            list()->mBuffers[c] = AudioBuffer{
                // One channel per buffer, four bytes per float. With n = 2 and frames = 512,
                // channel 1 starts at sample 512 and each buffer reports 2048 bytes. Without
                // allocation the size is still reported but the pointer is null, leaving the unit
                // to supply memory.
                1, frames * 4u, allocate ? samples.data() + size_t{c} * frames : nullptr};
    }
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(storage.data()); }
    // Reads the pointer in the list, not samples, so a buffer the unit substituted during render
    // is what the caller sees.
    float* channel(UInt32 c) { return static_cast<float*>(list()->mBuffers[c].mData); }

private:
    std::vector<std::max_align_t> storage;
    std::vector<float> samples;
};

} // namespace zk::test
