// A stand-in effect for the render tests: it delays its input by a latency it reports exactly,
// scales it by 1 + parameter 0, and writes a block-peak meter into parameter 4. Because its
// output is known to the sample, a host's latency compensation can be checked bit for bit.
// It describes the product's five parameters (names, ranges, meter flag) through the parameter
// list and info properties, as a host reads them.
// Environment knobs, read at Open:
//   ZK_TEST_UNIT_LATENCY        delay in frames (default 100)
//   ZK_TEST_UNIT_FAIL_INIT      status returned by Initialize
//   ZK_TEST_UNIT_FAIL_RENDER_AT block index whose render fails with -10874
//   ZK_TEST_UNIT_RAISE_AT       block index during which the unit raises a signal in its host
//   ZK_TEST_UNIT_RAISE_SIGNAL   the signal raised (default SIGINT)
//   ZK_TEST_UNIT_NO_METER       when 1, reading parameter 4 fails with -10878
//   ZK_TEST_UNIT_NO_PARAMETER_INFO  when 1, the parameter list and info are refused
//   ZK_TEST_UNIT_HIGH_RANGE     when set, the HIGH parameter's maximum (default 6)
//   ZK_TEST_UNIT_C_STRING_PRESET  when 1, the present preset's name is a plain C string, not
//                               a string object (a broken unit a validator must survive)
#include "zkplatform/AudioUnit.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// An audio unit built as plain functions over one heap object. DelayUnitFactory allocates the
// Unit, fills it from the environment and returns its interface, through which a host finds the
// other functions by asking Lookup for a selector. The host sets the stream formats and the input
// callback, then Initialize checks the formats and sizes the buffers, and after that each Render
// pulls input, passes it through a ring per channel and updates the meter. The functions share all
// their state through the Unit, without locking, until Close frees it.
constexpr UInt32 kParameterCount = 5;
// Serves both as the parameter's ID and as its index into kParameters and Unit::values.
constexpr UInt32 kMeter = 4;

struct ParameterSpec {
    const char* name;
    float minValue, maxValue, defaultValue;
};
// A row's position is its parameter ID, so moving a row renumbers the parameters that hosts see.
constexpr ParameterSpec kParameters[kParameterCount] = {{"BASS", 0, 6, 0},
                                                        {"HIGH", 0, 6, 0},
                                                        {"SURROUND", 0, 5, 0},
                                                        {"TUBE", 0, 8, 0},
                                                        {"TUBE METER", -20, 3, -20}};

// Room beyond the name so that a reader that takes it for an object reads zeros, not past it.
char cStringPresetName[64] = "Untitled";

struct Unit {
    // Must stay the first member: the factory hands out this member's address as the instance, and
    // self and Close cast that same pointer back to Unit.
    AudioComponentPlugInInterface interface;
    AudioStreamBasicDescription format[2]{}; // input, output
    UInt32 maxFrames = 4096;
    AURenderCallbackStruct input{};
    float values[kParameterCount] = {0, 0, 0, 0, -20};
    bool initialized = false;
    UInt32 latency = 100;
    OSStatus failInit = 0;
    // Render counts blocks from 0, so the default of -1 matches no block and leaves both triggers
    // off. Initialize does not reset the count.
    long failRenderAt = -1, raiseAt = -1, blocks = 0;
    int raiseSignal = SIGINT;
    bool noMeter = false, noParameterInfo = false, cStringPreset = false;
    float highMax = 6;
    // Holds the input pulled by Render, and also the output when the host passes null buffers.
    std::vector<float> scratch[2];
    // Each ring holds exactly `latency` samples, and both channels share ringPos.
    std::vector<float> ring[2];
    size_t ringPos = 0;
};

Unit& self(void* s) {
    return *static_cast<Unit*>(s);
}

// The fallback applies only when the variable is unset. Text with no leading number reads as 0,
// and "12x" reads as 12.
long envNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : fallback;
}

// Render depends on this layout: one separate buffer of 32-bit floats per channel, for one or two
// channels.
bool formatOk(const AudioStreamBasicDescription& f) {
    return f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & kAudioFormatFlagIsFloat) &&
           (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) && f.mBitsPerChannel == 32 &&
           f.mChannelsPerFrame >= 1 && f.mChannelsPerFrame <= 2;
}

OSStatus Initialize(void* s) {
    Unit& u = self(s);
    // Tested before the formats, so the requested status comes back whatever formats the host has
    // set.
    if (u.failInit != 0) return u.failInit;
    const auto& in = u.format[0];
    const auto& out = u.format[1];
    // Render copies sample for sample and uses the output's channel count for both sides, so rate
    // and channel count must agree.
    if (!formatOk(in) || !formatOk(out) || in.mSampleRate != out.mSampleRate ||
        in.mChannelsPerFrame != out.mChannelsPerFrame)
        return kAudioUnitErr_FormatNotSupported;
    // Both channels are sized even for mono. The zeros in the ring are the silence that comes out
    // for the first `latency` frames, and refilling them here means a second Initialize starts
    // from silence again. A latency of 0 leaves the rings empty, and Render then bypasses them.
    for (UInt32 c = 0; c < 2; ++c) {
        u.scratch[c].assign(u.maxFrames, 0.0f);
        u.ring[c].assign(u.latency, 0.0f);
    }
    u.ringPos = 0;
    u.initialized = true;
    return noErr;
}

OSStatus Uninitialize(void* s) {
    // Only the flag changes, which lets SetProperty accept new formats again. The buffers stay
    // until the next Initialize or Close.
    self(s).initialized = false;
    return noErr;
}

// Answers for the parameter list alone, whose size a host can ask for before fetching it: 5 IDs of
// 4 bytes are 20 bytes. Other properties are refused here even where GetProperty supports them.
OSStatus GetPropertyInfo(void* s, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement,
                         UInt32* size, Boolean* writable) {
    if (id != kAudioUnitProperty_ParameterList || self(s).noParameterInfo)
        return kAudioUnitErr_InvalidProperty;
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (size) *size = kParameterCount * sizeof(AudioUnitParameterID);
    if (writable) *writable = false;
    return noErr;
}

// `size` works both ways: the caller's capacity goes in, the number of bytes written comes out.
OSStatus parameterList(void* out, UInt32* size) {
    if (*size < kParameterCount * sizeof(AudioUnitParameterID))
        return kAudioUnitErr_InvalidPropertyValue;
    auto* ids = static_cast<AudioUnitParameterID*>(out);
    for (UInt32 id = 0; id < kParameterCount; ++id)
        ids[id] = id;
    *size = kParameterCount * sizeof(AudioUnitParameterID);
    return noErr;
}

OSStatus parameterInfo(const Unit& u, AudioUnitElement id, void* out, UInt32* size) {
    if (id >= kParameterCount) return kAudioUnitErr_InvalidParameter;
    if (*size < sizeof(AudioUnitParameterInfo)) return kAudioUnitErr_InvalidPropertyValue;
    // Zeroed first, so the fields not filled in below do not reach the host as stack garbage.
    AudioUnitParameterInfo info{};
    std::snprintf(info.name, sizeof info.name, "%s", kParameters[id].name);
    info.minValue = kParameters[id].minValue;
    // ID 1 is HIGH, the one parameter whose maximum can be overridden: with
    // ZK_TEST_UNIT_HIGH_RANGE=2 a host reads a range of 0 to 2.
    info.maxValue = id == 1 ? u.highMax : kParameters[id].maxValue;
    info.defaultValue = kParameters[id].defaultValue;
    info.unit = id == kMeter ? kAudioUnitParameterUnit_Decibels : kAudioUnitParameterUnit_Generic;
    info.flags =
        kAudioUnitParameterFlag_IsReadable |
        (id == kMeter ? kAudioUnitParameterFlag_MeterReadOnly : kAudioUnitParameterFlag_IsWritable);
    *static_cast<AudioUnitParameterInfo*>(out) = info;
    *size = sizeof info;
    return noErr;
}

OSStatus GetProperty(void* s, AudioUnitPropertyID id, AudioUnitScope scope,
                     AudioUnitElement element, void* out, UInt32* size) {
    Unit& u = self(s);
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (!out || !size) return paramErr;
    switch (id) {
    case kAudioUnitProperty_Latency:
        // Latency is reported in seconds, as a Float64: 100 frames at 48000 Hz give about 0.00208.
        // The rate comes from the output format, so the host has to set that first.
        if (*size < sizeof(Float64)) return kAudioUnitErr_InvalidPropertyValue;
        *static_cast<Float64*>(out) = u.latency / u.format[1].mSampleRate;
        *size = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_ParameterList:
        return u.noParameterInfo ? kAudioUnitErr_InvalidProperty : parameterList(out, size);
    case kAudioUnitProperty_ParameterInfo:
        // For this property the element carries the parameter ID.
        return u.noParameterInfo ? kAudioUnitErr_InvalidProperty
                                 : parameterInfo(u, element, out, size);
    case kAudioUnitProperty_PresentPreset:
        if (!u.cStringPreset) return kAudioUnitErr_InvalidProperty;
        if (*size < sizeof(AUPreset)) return kAudioUnitErr_InvalidPropertyValue;
        *static_cast<AUPreset*>(out) = {-1, reinterpret_cast<CFStringRef>(cStringPresetName)};
        *size = sizeof(AUPreset);
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus SetProperty(void* s, AudioUnitPropertyID id, AudioUnitScope scope,
                     AudioUnitElement element, const void* data, UInt32 size) {
    Unit& u = self(s);
    if (!data) return paramErr;
    switch (id) {
    case kAudioUnitProperty_StreamFormat:
        if (element != 0 || (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output))
            return kAudioUnitErr_InvalidElement;
        if (size < sizeof(AudioStreamBasicDescription)) return kAudioUnitErr_InvalidPropertyValue;
        // Initialize has checked the formats and Render relies on them, so they are fixed until
        // Uninitialize. The format itself is not examined here but in Initialize.
        if (u.initialized) return kAudioUnitErr_Initialized;
        u.format[scope == kAudioUnitScope_Input ? 0 : 1] =
            *static_cast<const AudioStreamBasicDescription*>(data);
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (size < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        u.maxFrames = *static_cast<const UInt32*>(data);
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        if (scope != kAudioUnitScope_Input || element != 0) return kAudioUnitErr_InvalidScope;
        if (size < sizeof(AURenderCallbackStruct)) return kAudioUnitErr_InvalidPropertyValue;
        // Callback and context pointer are stored together; until they are set, Render returns
        // kAudioUnitErr_NoConnection.
        u.input = *static_cast<const AURenderCallbackStruct*>(data);
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus GetParameter(void* s, AudioUnitParameterID id, AudioUnitScope, AudioUnitElement,
                      AudioUnitParameterValue* value) {
    if (id >= kParameterCount || (id == kMeter && self(s).noMeter))
        return kAudioUnitErr_InvalidParameter;
    if (!value) return paramErr;
    *value = self(s).values[id];
    return noErr;
}

OSStatus SetParameter(void* s, AudioUnitParameterID id, AudioUnitScope, AudioUnitElement,
                      AudioUnitParameterValue value, UInt32) {
    if (id >= kParameterCount) return kAudioUnitErr_InvalidParameter;
    // A write to the meter is dropped but still reported as success, so after creation only Render
    // changes that value.
    if (id != kMeter) self(s).values[id] = value;
    return noErr;
}

OSStatus Render(void* s, AudioUnitRenderActionFlags*, const AudioTimeStamp* stamp, UInt32 bus,
                UInt32 frames, AudioBufferList* io) {
    Unit& u = self(s);
    if (!u.initialized) return kAudioUnitErr_Uninitialized;
    if (bus != 0) return kAudioUnitErr_InvalidElement;
    if (frames > u.maxFrames) return kAudioUnitErr_TooManyFramesToProcess;
    if (!stamp || !io) return paramErr;
    const UInt32 channels = u.format[1].mChannelsPerFrame;
    if (io->mNumberBuffers != channels) return kAudioUnitErr_FormatNotSupported;
    // Counted before the triggers and the input pull, so a failed block uses up its index too.
    // With ZK_TEST_UNIT_FAIL_RENDER_AT=3, blocks 0 to 2 pass, the fourth call fails, and calling
    // again is block 4.
    const long block = u.blocks++;
    // If the host handles the signal, its handler has run by the time raise returns, and the block
    // then renders as usual.
    if (block == u.raiseAt) std::raise(u.raiseSignal);
    if (block == u.failRenderAt) return kAudioUnitErr_TooManyFramesToProcess;
    if (!u.input.inputProc) return kAudioUnitErr_NoConnection;

    // AudioBufferList declares a single buffer; `second` right behind it provides the room for the
    // second channel's entry.
    struct {
        AudioBufferList list;
        AudioBuffer second;
    } in{};
    in.list.mNumberBuffers = channels;
    AudioBuffer* inBuffers = in.list.mBuffers;
    for (UInt32 c = 0; c < channels; ++c)
        inBuffers[c] = {1, frames * 4, u.scratch[c].data()};
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus pulled =
        u.input.inputProc(u.input.inputProcRefCon, &flags, stamp, 0, frames, &in.list);
    // Returning here leaves ring, position and meter untouched, so a failed pull does not shift
    // the delay.
    if (pulled != noErr) return pulled;

    const float gain = 1.0f + u.values[0];
    float peak = 0;
    AudioBuffer* outBuffers = io->mBuffers;
    for (UInt32 c = 0; c < channels; ++c) {
        // Read back from the list rather than from scratch, because the callback may point mData
        // at its own memory.
        const float* x = static_cast<const float*>(inBuffers[c].mData);
        // A null output buffer means the unit supplies the memory. Sharing scratch with the input
        // works because x[k] is read before y[k] is written.
        if (!outBuffers[c].mData) outBuffers[c].mData = u.scratch[c].data();
        float* y = static_cast<float*>(outBuffers[c].mData);
        // Each channel walks the ring from the same start with its own copy; the shared position
        // moves on only after the last channel.
        size_t pos = u.ringPos;
        for (UInt32 k = 0; k < frames; ++k) {
            float v = x[k];
            if (u.latency > 0) {
                // The swap takes out the sample stored `latency` frames ago and leaves the new one
                // in its place. With a latency of 3, input 1, 2, 3, 4 comes out as 0, 0, 0, 1
                // before the gain.
                std::swap(v, u.ring[c][pos]);
                pos = pos + 1 == u.latency ? 0 : pos + 1;
            }
            y[k] = v * gain;
            peak = std::max(peak, std::fabs(y[k]));
        }
        outBuffers[c].mNumberChannels = 1;
        outBuffers[c].mDataByteSize = frames * 4;
    }
    // Lands where each channel's `pos` ended: with a latency of 100, 256 frames from position 0
    // lead to 56. The guard avoids a modulo by zero.
    if (u.latency > 0) u.ringPos = (u.ringPos + frames) % u.latency;
    // The floor of 1e-6 keeps log10 away from 0 when the block is silent; its -120 dB is then
    // clamped to -20. A peak of 0.5 gives about -6 dB, and a peak of 1 gives 0 dB, clamped to
    // -0.5.
    u.values[kMeter] = std::clamp(20.0f * std::log10(std::max(peak, 1e-6f)), -20.0f, -0.5f);
    return noErr;
}

OSStatus Open(void*, AudioComponentInstance) {
    return noErr;
}

// Ends the life of the Unit made by DelayUnitFactory; the instance pointer must not be used
// afterwards.
OSStatus Close(void* s) {
    delete static_cast<Unit*>(s);
    return noErr;
}

// The functions go out as a generic pointer type, so a caller must cast each back to the signature
// that belongs to its selector. Null tells the host that the selector is not implemented.
AudioComponentMethod Lookup(SInt16 selector) {
    switch (selector) {
    case kAudioUnitInitializeSelect:
        return reinterpret_cast<AudioComponentMethod>(Initialize);
    case kAudioUnitUninitializeSelect:
        return reinterpret_cast<AudioComponentMethod>(Uninitialize);
    case kAudioUnitGetPropertyInfoSelect:
        return reinterpret_cast<AudioComponentMethod>(GetPropertyInfo);
    case kAudioUnitGetPropertySelect:
        return reinterpret_cast<AudioComponentMethod>(GetProperty);
    case kAudioUnitSetPropertySelect:
        return reinterpret_cast<AudioComponentMethod>(SetProperty);
    case kAudioUnitGetParameterSelect:
        return reinterpret_cast<AudioComponentMethod>(GetParameter);
    case kAudioUnitSetParameterSelect:
        return reinterpret_cast<AudioComponentMethod>(SetParameter);
    case kAudioUnitRenderSelect:
        return reinterpret_cast<AudioComponentMethod>(Render);
    default:
        return nullptr;
    }
}

} // namespace

// C linkage keeps the symbol's plain name, and default visibility exports it even from a library
// built with hidden symbols. The environment is read here, once per instance; Open does nothing,
// so later changes to the variables do not reach an existing unit.
extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface*
DelayUnitFactory(const AudioComponentDescription*) {
    auto* u = new (std::nothrow) Unit{};
    if (!u) return nullptr;
    u->interface = {Open, Close, Lookup, nullptr};
    u->latency = static_cast<UInt32>(envNumber("ZK_TEST_UNIT_LATENCY", 100));
    u->failInit = static_cast<OSStatus>(envNumber("ZK_TEST_UNIT_FAIL_INIT", 0));
    u->failRenderAt = envNumber("ZK_TEST_UNIT_FAIL_RENDER_AT", -1);
    u->raiseAt = envNumber("ZK_TEST_UNIT_RAISE_AT", -1);
    u->raiseSignal = static_cast<int>(envNumber("ZK_TEST_UNIT_RAISE_SIGNAL", SIGINT));
    u->noMeter = envNumber("ZK_TEST_UNIT_NO_METER", 0) == 1;
    u->noParameterInfo = envNumber("ZK_TEST_UNIT_NO_PARAMETER_INFO", 0) == 1;
    u->cStringPreset = envNumber("ZK_TEST_UNIT_C_STRING_PRESET", 0) == 1;
    u->highMax = static_cast<float>(envNumber("ZK_TEST_UNIT_HIGH_RANGE", 6));
    return &u->interface;
}
