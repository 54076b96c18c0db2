/*
 * Hosts one audio unit: the constructor opens the bundle and creates an instance, configure sets
 * the formats, slice size and input callback, and initialize readies the unit for rendering.
 * Stream formats and the slice limit belong before initialization, because units commonly refuse
 * to change them afterwards. Audio is pulled: render leaves the caller's input pointers in
 * pendingInput_, and the unit calls supplyInput from within AudioUnitRender to fetch them. A
 * failed setup or render call surfaces as a RenderError, while parameter hands its status back to
 * the caller.
 */
#include "render/UnitHost.h"

#include "FloatFormat.h"
#include "render/RenderError.h"

#include <cstddef>
#include <cstring>

namespace zk::render {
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

// Returns nullptr for a status outside the table; describeStatus then prints the number alone.
const char* statusMeaning(OSStatus status) {
    for (const auto& m : kStatusMeanings)
        if (m.status == status) return m.text;
    return nullptr;
}

void check(const char* call, OSStatus status) {
    if (status != noErr) throw RenderError(describeStatus(call, status));
}

// An AudioBufferList with room for two buffers (the record declares one, hosts add more).
struct TwoBufferList {
    AudioBufferList list;
    AudioBuffer extra;
};
// render indexes mBuffers[1], which must land exactly on `extra`. With 64-bit pointers mBuffers
// starts at byte 8 and an AudioBuffer takes 16, so `extra` must sit at byte 24; padding between
// them would send the second channel astray.
static_assert(offsetof(TwoBufferList, extra) ==
              offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer));

} // namespace

// For example, AudioUnitRender with paramErr gives "AudioUnitRender failed: error -50 (bad
// parameter)".
std::string describeStatus(const char* call, OSStatus status) {
    std::string text = std::string(call) + " failed: error " + std::to_string(status);
    if (const char* meaning = statusMeaning(status)) text += std::string(" (") + meaning + ")";
    return text;
}

UnitHost::UnitHost(const std::string& bundlePath) {
    const OSStatus opened = ZKBundleOpen(bundlePath.c_str(), &bundle_);
    if (opened != noErr) {
        std::string why = ZKBundleLastError();
        // The runtime may lead with the path we already quote.
        if (why.rfind(bundlePath + ": ", 0) == 0) why.erase(0, bundlePath.size() + 2);
        if (why.empty()) why = "not a usable bundle";
        throw RenderError("cannot open bundle " + quoted(bundlePath) + ": " + why + " (error " +
                          std::to_string(opened) + ")");
    }
    const OSStatus made = AudioComponentInstanceNew(bundle_, &unit_);
    // A constructor that throws never reaches its destructor, so the bundle has to be closed here
    // by hand.
    if (made != noErr) {
        ZKBundleClose(bundle_);
        throw RenderError(describeStatus("AudioComponentInstanceNew", made));
    }
}

// Releases in reverse order of creation: the instance came from bundle_, so it goes first. A unit
// whose initialize failed or was never called is not uninitialized.
UnitHost::~UnitHost() {
    if (initialized_) AudioUnitUninitialize(unit_);
    AudioComponentInstanceDispose(unit_);
    ZKBundleClose(bundle_);
}

// Input and output share one format, so the channel counts match. `channels` must be 1 or 2, since
// render's buffer list has room for two.
void UnitHost::configure(double sampleRate, int channels, int maxFrames) {
    channels_ = channels;
    maxFrames_ = maxFrames;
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
    // The unit keeps `this` as the callback's context, so the host must stay at the same address
    // for as long as the unit can render.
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
    // Reached only on success, as check throws otherwise.
    initialized_ = true;
}

double UnitHost::latencySeconds() {
    Float64 seconds = 0;
    UInt32 size = sizeof seconds;
    check("AudioUnitGetProperty(Latency)",
          AudioUnitGetProperty(unit_, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                               &seconds, &size));
    return seconds;
}

// On failure `value` keeps what it held, and the caller decides whether the error matters.
OSStatus UnitHost::parameter(AudioUnitParameterID id, float& value) {
    AudioUnitParameterValue read = 0;
    const OSStatus status = AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &read);
    if (status == noErr) value = read;
    return status;
}

void UnitHost::render(const float* const* input, float* const* output, int frames) {
    TwoBufferList buffers{};
    AudioBufferList& list = buffers.list;
    list.mNumberBuffers = static_cast<UInt32>(channels_);
    // Size of one channel: each buffer carries a single channel, so 512 frames make 2048 bytes
    // even in stereo.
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
    const OSStatus status =
        AudioUnitRender(unit_, &flags, &stamp, 0, static_cast<UInt32>(frames), &list);
    // Cleared before check can throw, so the borrowed pointers never outlive this call and a later
    // stray pull is refused.
    pendingInput_ = nullptr;
    check("AudioUnitRender", status);
    // The unit may have pointed the buffers at its own memory (it was allowed to where we gave
    // none, and a unit that does so anyway is still readable): copy from wherever they point.
    for (int c = 0; c < channels_; ++c) {
        const void* data = out[c].mData;
        if (data == nullptr) throw RenderError("AudioUnitRender returned no output buffer");
        // memmove because the unit's memory may overlap the output block.
        if (data != output[c]) std::memmove(output[c], data, bytes);
    }
    // Advances only after a successful block: blocks of 512 are stamped 0, 512, 1024.
    sampleTime_ += frames;
}

// Runs inside AudioUnitRender. The pull must ask for the whole block: no read offset is kept, so a
// request for 256 of 512 frames gets paramErr instead of the same opening samples twice.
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
        // Set on both paths, so the sizes describe the block supplied whatever the unit had filled
        // in.
        buffers[c].mNumberChannels = 1;
        buffers[c].mDataByteSize = frames * sizeof(float);
    }
    return noErr;
}

} // namespace zk::render
