/*
 * Opens an effect bundle, configures one instance and pulls audio through it block by block. The
 * constructor comes first, then start(), then play(), which relies on the channel count and
 * buffers that start() sets. play() reads a block of the source into input_, AudioUnitRender calls
 * back into supplyInput() to fetch that block, and the unit's result lands in output_. Failed
 * calls surface as SnapshotError.
 */
#include "snapshot/LiveUnit.h"

#include "render/BlockSource.h"
#include "render/RenderError.h"
#include "render/UnitHost.h"
#include "snapshot/SnapshotError.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace zk::snapshot {
namespace {

void check(const char* call, OSStatus status) {
    if (status != noErr) throw SnapshotError(render::describeStatus(call, status));
}

// An AudioBufferList with room for two buffers (the record declares one).
struct TwoBufferList {
    AudioBufferList list;
    // Lies directly behind the list's own buffer, so mBuffers[1] reaches it. This limits channels_
    // to one or two.
    AudioBuffer extra;
};
static_assert(offsetof(TwoBufferList, extra) ==
              offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer));

} // namespace

LiveUnit::LiveUnit(const std::string& bundlePath) {
    const OSStatus opened = ZKBundleOpen(bundlePath.c_str(), &bundle_);
    if (opened != noErr) {
        std::string why = ZKBundleLastError();
        // The message built below already names the bundle, so a leading "path: " is cut off, the
        // 2 covering the colon and the space.
        if (why.rfind(bundlePath + ": ", 0) == 0) why.erase(0, bundlePath.size() + 2);
        if (why.empty()) why = "not a usable bundle";
        throw SnapshotError("cannot open bundle " + quoted(bundlePath) + ": " + why + " (error " +
                            std::to_string(opened) + ")");
    }
    const OSStatus made = AudioComponentInstanceNew(bundle_, &unit_);
    if (made != noErr) {
        // A constructor that throws gets no destructor call, so the bundle has to be closed by
        // hand here.
        ZKBundleClose(bundle_);
        throw SnapshotError(render::describeStatus("AudioComponentInstanceNew", made));
    }
}

LiveUnit::~LiveUnit() {
    // Teardown reverses the setup; the flag skips this step when start() never ran or failed
    // before AudioUnitInitialize succeeded.
    if (initialized_) AudioUnitUninitialize(unit_);
    AudioComponentInstanceDispose(unit_);
    ZKBundleClose(bundle_);
}

void LiveUnit::start(double sampleRate, int channels) {
    channels_ = channels;
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    // In a non-interleaved format the byte sizes describe one channel's buffer, so they stay at 4
    // for stereo too.
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = static_cast<UInt32>(channels);
    format.mBitsPerChannel = 32;
    check("AudioUnitSetProperty(StreamFormat, input)",
          AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                               &format, sizeof format));
    check("AudioUnitSetProperty(StreamFormat, output)",
          AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                               &format, sizeof format));
    const UInt32 frames = kBlock;
    check("AudioUnitSetProperty(MaximumFramesPerSlice)",
          AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice,
                               kAudioUnitScope_Global, 0, &frames, sizeof frames));
    // The unit keeps this object's address for its callbacks, so the object must stay where it is
    // while the unit can render.
    const AURenderCallbackStruct callback{&LiveUnit::supplyInput, this};
    check("AudioUnitSetProperty(SetRenderCallback)",
          AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                               0, &callback, sizeof callback));
    check("AudioUnitInitialize", AudioUnitInitialize(unit_));
    initialized_ = true;
    input_.assign(static_cast<size_t>(channels), std::vector<float>(kBlock));
    output_.assign(static_cast<size_t>(channels), std::vector<float>(kBlock));
}

void LiveUnit::setParameter(AudioUnitParameterID id, float value) {
    check("AudioUnitSetParameter",
          AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, value, 0));
}

void LiveUnit::play(render::BlockSource& source, double seconds) {
    // Counted in frames: 4 seconds at 44100 give 176400, which is 344 full blocks and a last one
    // of 272 if the source fills each read.
    int64_t left = static_cast<int64_t>(std::llround(seconds * source.sampleRate()));
    Float64 sampleTime = 0;
    // With one channel both pointers name the same buffer, so the second is still valid.
    float* in[2] = {input_[0].data(), input_[channels_ > 1 ? 1 : 0].data()};
    while (left > 0) {
        checkInterrupt();
        int64_t got = 0;
        try {
            // Fills the buffers that supplyInput() hands out, so this must come before
            // AudioUnitRender. The limit keeps the last read within the requested time.
            got = source.read(in, std::min<int64_t>(kBlock, left));
        } catch (const render::RenderError& e) {
            throw SnapshotError(e.what());
        }
        if (got <= 0) break;
        left -= got;
        const UInt32 frames = static_cast<UInt32>(got);
        TwoBufferList buffers{};
        AudioBufferList& list = buffers.list;
        list.mNumberBuffers = static_cast<UInt32>(channels_);
        // Sizes follow the frames actually read: 512 frames make 2048 bytes per channel.
        for (int c = 0; c < channels_; ++c)
            list.mBuffers[c] = {1, frames * UInt32{sizeof(float)}, output_[c].data()};
        AudioTimeStamp stamp{};
        stamp.mSampleTime = sampleTime;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        check("AudioUnitRender", AudioUnitRender(unit_, &flags, &stamp, 0, frames, &list));
        // Advances by the frames rendered, so the unit sees one continuous timeline within a call.
        sampleTime += static_cast<Float64>(got);
    }
}

OSStatus LiveUnit::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                               UInt32 bus, UInt32 frames, AudioBufferList* ioData) {
    auto* self = static_cast<LiveUnit*>(refCon);
    // Refuses a request that would read past the kBlock samples held per channel or index buffers
    // the list lacks.
    if (bus != 0 || ioData == nullptr || frames > kBlock ||
        ioData->mNumberBuffers != static_cast<UInt32>(self->channels_))
        return paramErr;
    AudioBuffer* buffers = ioData->mBuffers;
    for (int c = 0; c < self->channels_; ++c) {
        float* block = self->input_[static_cast<size_t>(c)].data();
        // A null pointer means the unit brought no memory of its own, so it gets input_ directly
        // without a copy.
        if (buffers[c].mData == nullptr)
            buffers[c].mData = block;
        else
            std::memcpy(buffers[c].mData, block, frames * sizeof(float));
        buffers[c].mNumberChannels = 1;
        buffers[c].mDataByteSize = frames * UInt32{sizeof(float)};
    }
    return noErr;
}

} // namespace zk::snapshot
