/*
 * Opens a unit from a bundle, configures it for planar float audio and renders it block by block.
 * Input takes a detour: render() leaves the caller's planes in pendingInput_, and the unit fetches
 * them through supplyInput() while AudioUnitRender runs. That hand-over has no lock, so there must
 * be one render at a time. Construction goes bundle, instance, settings, initialise, and the
 * destructor undoes it in reverse.
 */
#include "editor/LiveUnit.h"

#include "render/RenderError.h"
#include "render/UnitHost.h"

#include <cstddef>
#include <cstring>

namespace zk::editor {
namespace {

using render::RenderError;

// Serves the constructor's settings: the throw lands in its catch block, which releases what is
// open.
void check(const char* call, OSStatus status) {
    if (status != noErr) throw RenderError(render::describeStatus(call, status));
}

// An AudioBufferList with room for two buffers (the record declares one).
struct TwoBufferList {
    AudioBufferList list;
    // Lies where mBuffers[1] would be, so indexing the one-element array with 1 reaches it; the
    // assertion below fails the build if padding ever came between.
    AudioBuffer extra;
};
static_assert(offsetof(TwoBufferList, extra) ==
              offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer));

} // namespace

// A constructor that throws never gets its destructor run, so each failure below releases by hand
// what was opened before it.
LiveUnit::LiveUnit(const std::string& bundlePath, double sampleRate, int channels)
    : channels_(channels) {
    const OSStatus opened = ZKBundleOpen(bundlePath.c_str(), &bundle_);
    if (opened != noErr) {
        std::string why = ZKBundleLastError();
        // Our message names the bundle already: with the path "a.bundle", "a.bundle: no binary"
        // becomes "no binary", the 2 covering the colon and the space.
        if (why.rfind(bundlePath + ": ", 0) == 0) why.erase(0, bundlePath.size() + 2);
        if (why.empty()) why = "not a usable bundle";
        throw RenderError("cannot open bundle " + render::quoted(bundlePath) + ": " + why +
                          " (error " + std::to_string(opened) + ")");
    }
    const OSStatus made = AudioComponentInstanceNew(bundle_, &unit_);
    if (made != noErr) {
        ZKBundleClose(bundle_);
        throw RenderError(render::describeStatus("AudioComponentInstanceNew", made));
    }
    try {
        AudioStreamBasicDescription format{};
        format.mSampleRate = sampleRate;
        format.mFormatID = kAudioFormatLinearPCM;
        format.mFormatFlags =
            kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
        // Non-interleaved formats describe one channel's buffer, so a packet or frame is 4 bytes
        // for stereo as well.
        format.mBytesPerPacket = 4;
        format.mFramesPerPacket = 1;
        format.mBytesPerFrame = 4;
        format.mChannelsPerFrame = static_cast<UInt32>(channels);
        format.mBitsPerChannel = 32;
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            check("AudioUnitSetProperty(StreamFormat)",
                  AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, 0, &format,
                                       sizeof format));
        // The block limit and the formats have to be in place before AudioUnitInitialize, when a
        // unit sizes its buffers.
        const UInt32 frames = kMaxFrames;
        check("AudioUnitSetProperty(MaximumFramesPerSlice)",
              AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &frames, sizeof frames));
        const AURenderCallbackStruct callback{&LiveUnit::supplyInput, this};
        check("AudioUnitSetProperty(SetRenderCallback)",
              AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &callback, sizeof callback));
        check("AudioUnitInitialize", AudioUnitInitialize(unit_));
        initialized_ = true;
    } catch (...) {
        // No uninitialise here: AudioUnitInitialize is the last step that can throw, so the unit
        // is not initialised at this point.
        AudioComponentInstanceDispose(unit_);
        ZKBundleClose(bundle_);
        throw;
    }
}

LiveUnit::~LiveUnit() {
    if (initialized_) AudioUnitUninitialize(unit_);
    AudioComponentInstanceDispose(unit_);
    ZKBundleClose(bundle_);
}

float LiveUnit::parameter(AudioUnitParameterID id) const {
    AudioUnitParameterValue value = 0;
    return AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &value) == noErr ? value
                                                                                        : 0.0f;
}

OSStatus LiveUnit::render(const float* const* input, float* const* output, int frames) noexcept {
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
    // Input is offered only during the call; a later pull gets paramErr.
    pendingInput_ = nullptr;
    // Moves on after a failure too, so the next block keeps its place in time.
    sampleTime_ += frames;
    for (int c = 0; c < channels_; ++c) {
        const void* data = out[c].mData;
        if (status == noErr && data == nullptr) status = paramErr;
        if (status != noErr)
            std::memset(output[c], 0, bytes);
        else if (data != output[c])
            std::memmove(output[c], data, bytes); // the unit pointed at its own memory
    }
    return status;
}

OSStatus LiveUnit::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                               UInt32 bus, UInt32 frames, AudioBufferList* ioData) {
    auto* self = static_cast<LiveUnit*>(refCon);
    // Accepts only a request that matches the block exactly: with 512 frames pending, a pull for
    // 256 is refused, as there is no read position to continue from.
    if (self->pendingInput_ == nullptr || bus != 0 || ioData == nullptr ||
        frames != self->pendingFrames_ ||
        ioData->mNumberBuffers != static_cast<UInt32>(self->channels_))
        return paramErr;
    AudioBuffer* buffers = ioData->mBuffers;
    for (int c = 0; c < self->channels_; ++c) {
        // With no memory from the unit, it is lent our planes without a copy; the cast is needed
        // because mData is not const.
        if (buffers[c].mData == nullptr)
            buffers[c].mData = const_cast<float*>(self->pendingInput_[c]);
        else
            std::memcpy(buffers[c].mData, self->pendingInput_[c], frames * sizeof(float));
        buffers[c].mNumberChannels = 1;
        buffers[c].mDataByteSize = frames * sizeof(float);
    }
    return noErr;
}

} // namespace zk::editor
