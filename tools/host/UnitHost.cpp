#include "host/UnitHost.h"

#include "host/BundleLocation.h"

#include "FloatFormat.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/stat.h>

namespace zk::tool {
namespace {

struct StatusMeaning {
    OSStatus status;
    const char* text;
};

constexpr StatusMeaning kStatusMeanings[] = {
    {paramErr, "bad parameter"},
    {memFullErr, "out of memory"},
    {badComponentSelector, "call not supported by the unit"},
    {kAudioUnitErr_Initialized, "unit already initialised"},
    {kAudioUnitErr_InvalidPropertyValue, "invalid property value"},
    {kAudioUnitErr_PropertyNotWritable, "property not writable"},
    {kAudioUnitErr_InvalidScope, "invalid scope"},
    {kAudioUnitErr_Uninitialized, "unit not initialised"},
    {kAudioUnitErr_FormatNotSupported, "format not supported"},
    {kAudioUnitErr_TooManyFramesToProcess, "too many frames to process"},
    {kAudioUnitErr_NoConnection, "no input connection"},
    {kAudioUnitErr_InvalidElement, "invalid element"},
    {kAudioUnitErr_InvalidParameter, "invalid parameter"},
    {kAudioUnitErr_InvalidProperty, "invalid property"},
};

const char* statusMeaning(OSStatus status) {
    for (const auto& m : kStatusMeanings)
        if (m.status == status) return m.text;
    return nullptr;
}

void check(const std::string& call, OSStatus status) {
    if (status != noErr) throw HostError(describeStatus(call, status));
}

// An AudioBufferList with room for two buffers (the record declares one, hosts add more).
struct TwoBufferList {
    AudioBufferList list;
    AudioBuffer extra;
};
static_assert(offsetof(TwoBufferList, extra) ==
              offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer));

// 'aufx' from 0x61756678, printable whatever the bytes.
std::string fourCharacters(UInt32 code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((code >> shift) & 0xFF);
    return printable(text);
}

// A fixed-size name field: up to its first zero byte, never past its end.
std::string fieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// More parameters than any unit has: a list this long is broken.
constexpr UInt32 kMaxParameters = 4096;

} // namespace

std::string describeStatus(const std::string& call, OSStatus status) {
    std::string text = std::string(call) + " failed: error " + std::to_string(status);
    if (const char* meaning = statusMeaning(status)) text += std::string(" (") + meaning + ")";
    return text;
}

void requireBundle(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw HostError("cannot open bundle " + quoted(path) + ": " + std::strerror(errno) +
                        bundleAdvice(path));
}

UnitHost::UnitHost(const std::string& bundlePath, Accept accept) {
    const std::string name = "bundle " + quoted(bundlePath);
    const OSStatus opened = ZKBundleOpen(bundlePath.c_str(), &bundle_);
    if (opened != noErr) {
        std::string why = ZKBundleLastError();
        // The runtime may lead with the path we already quote.
        if (why.rfind(bundlePath + ": ", 0) == 0) why.erase(0, bundlePath.size() + 2);
        if (why.empty()) why = "not a usable bundle";
        throw HostError("cannot open " + name + ": " + printable(why) + " (error " +
                        std::to_string(opened) + ")" + bundleAdvice(bundlePath));
    }
    if (const AudioComponentDescription* description = ZKBundleGetDescription(bundle_))
        description_ = *description;
    if (accept == Accept::EffectsOnly) {
        const UInt32 type = description_.componentType;
        if (type != kAudioUnitType_Effect && type != kAudioUnitType_MusicEffect) {
            ZKBundleClose(bundle_);
            throw HostError("cannot render through " + name + ": it is not an effect (type '" +
                            fourCharacters(type) + "', where 'aufx' or 'aumf' process audio)");
        }
    }
    const OSStatus made = AudioComponentInstanceNew(bundle_, &unit_);
    if (made != noErr) {
        ZKBundleClose(bundle_);
        throw HostError(describeStatus("AudioComponentInstanceNew", made));
    }
}

UnitHost::~UnitHost() {
    if (initialized_) AudioUnitUninitialize(unit_);
    AudioComponentInstanceDispose(unit_);
    ZKBundleClose(bundle_);
}

void UnitHost::configure(double sampleRate, int channels, int maxFrames) {
    channels_ = channels;
    const AudioStreamBasicDescription format =
        floatFormat(sampleRate, static_cast<UInt32>(channels));
    check("AudioUnitSetProperty(StreamFormat, input)",
          AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                               &format, sizeof format));
    check("AudioUnitSetProperty(StreamFormat, output)",
          AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                               &format, sizeof format));
    const UInt32 frames = static_cast<UInt32>(maxFrames);
    check("AudioUnitSetProperty(MaximumFramesPerSlice)",
          AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice,
                               kAudioUnitScope_Global, 0, &frames, sizeof frames));
    const AURenderCallbackStruct callback{&UnitHost::supplyInput, this};
    check("AudioUnitSetProperty(SetRenderCallback)",
          AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                               0, &callback, sizeof callback));
}

void UnitHost::setParameter(AudioUnitParameterID id, float value) {
    check("AudioUnitSetParameter",
          AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, value, 0));
}

void UnitHost::initialize() {
    check("AudioUnitInitialize", AudioUnitInitialize(unit_));
    initialized_ = true;
}

std::vector<ParameterDesc> UnitHost::parameters() {
    UInt32 size = 0;
    Boolean writable = false;
    check("AudioUnitGetPropertyInfo(ParameterList)",
          AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                   0, &size, &writable));
    std::vector<AudioUnitParameterID> ids(std::min<UInt32>(size, kMaxParameters * 4) / 4);
    size = static_cast<UInt32>(ids.size() * sizeof(AudioUnitParameterID));
    if (!ids.empty())
        check("AudioUnitGetProperty(ParameterList)",
              AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                   0, ids.data(), &size));
    ids.resize(std::min<size_t>(ids.size(), size / sizeof(AudioUnitParameterID)));

    std::vector<ParameterDesc> params;
    for (const AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        check("AudioUnitGetProperty(ParameterInfo) of parameter " + std::to_string(id),
              AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                   id, &info, &infoSize));
        // The C name field is always there; the string objects are the unit's (they are not
        // read, so a unit that sets CFNameRelease leaks them rather than risking a bad release).
        params.push_back(
            {id, fieldText(info.name, sizeof info.name), info.minValue, info.maxValue, info.flags});
    }
    return params;
}

double UnitHost::latencySeconds() {
    Float64 seconds = 0;
    UInt32 size = sizeof seconds;
    check("AudioUnitGetProperty(Latency)",
          AudioUnitGetProperty(unit_, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                               &seconds, &size));
    return seconds;
}

OSStatus UnitHost::parameter(AudioUnitParameterID id, float& value) const {
    AudioUnitParameterValue read = 0;
    const OSStatus status = AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &read);
    if (status == noErr) value = read;
    return status;
}

OSStatus UnitHost::render(const float* const* input, float* const* output, int frames) noexcept {
    TwoBufferList buffers{};
    AudioBufferList& list = buffers.list;
    list.mNumberBuffers = static_cast<UInt32>(channels_);
    const UInt32 bytes = static_cast<UInt32>(frames) * sizeof(float);
    AudioBuffer* out = list.mBuffers;
    for (int c = 0; c < channels_; ++c)
        out[c] = {1, bytes, output[c]};

    AudioTimeStamp stamp{};
    stamp.mSampleTime = sampleTime_;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    pendingInput_ = input;
    pendingFrames_ = static_cast<UInt32>(frames);
    OSStatus status = AudioUnitRender(unit_, &flags, &stamp, 0, static_cast<UInt32>(frames), &list);
    pendingInput_ = nullptr;
    sampleTime_ += frames;
    // The unit may have pointed the buffers at its own memory (it was allowed to where we gave
    // none, and a unit that does so anyway is still readable): copy from wherever they point.
    for (int c = 0; c < channels_; ++c)
        if (status == noErr && out[c].mData == nullptr) status = kNoOutputBuffer;
    for (int c = 0; c < channels_; ++c) {
        const void* data = out[c].mData;
        if (status != noErr)
            std::memset(output[c], 0, bytes);
        else if (data != output[c])
            std::memmove(output[c], data, bytes);
    }
    return status;
}

OSStatus UnitHost::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                               UInt32 bus, UInt32 frames, AudioBufferList* ioData) {
    auto* self = static_cast<UnitHost*>(refCon);
    if (self->pendingInput_ == nullptr || bus != 0 || ioData == nullptr ||
        frames != self->pendingFrames_ ||
        ioData->mNumberBuffers != static_cast<UInt32>(self->channels_))
        return paramErr;
    AudioBuffer* buffers = ioData->mBuffers;
    for (int c = 0; c < self->channels_; ++c) {
        // Hand the unit our block directly where it left the data pointer open.
        if (buffers[c].mData == nullptr)
            buffers[c].mData = const_cast<float*>(self->pendingInput_[c]);
        else
            std::memcpy(buffers[c].mData, self->pendingInput_[c], frames * sizeof(float));
        buffers[c].mNumberChannels = 1;
        buffers[c].mDataByteSize = frames * sizeof(float);
    }
    return noErr;
}

} // namespace zk::tool
