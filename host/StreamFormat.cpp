// Stream formats: which descriptions the unit accepts on which bus, and how they are stored.
#include "AudioUnitBase.h"
#include "FloatFormat.h"
#include "dsp/SampleRates.h"

namespace zk {
namespace {

bool isSupportedDescription(const AudioStreamBasicDescription& f) {
    constexpr AudioFormatFlags kRequired =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    if (f.mFormatID != kAudioFormatLinearPCM || f.mFramesPerPacket != 1 || f.mBytesPerFrame != 4 ||
        f.mBitsPerChannel != 32 || (f.mFormatFlags & kRequired) != kRequired)
        return false;
    if (f.mChannelsPerFrame < 1 || f.mChannelsPerFrame > kMaxChannels) return false;
    return isSupportedSampleRate(f.mSampleRate);
}

} // namespace

AudioStreamBasicDescription& AudioUnitBase::addressedFormat(AudioUnitScope scope,
                                                            AudioUnitElement element) {
    if (scope == kAudioUnitScope_Input) return element == 1 && hasSidechain ? scFormat : inFormat;
    return outFormat;
}

OSStatus AudioUnitBase::setFormat(AudioUnitScope scope, const AudioStreamBasicDescription& format,
                                  AudioUnitElement element) {
    AudioStreamBasicDescription& target = addressedFormat(scope, element);
    if (!isSupportedDescription(format)) return kAudioUnitErr_FormatNotSupported;

    const UInt32 channels = format.mChannelsPerFrame;
    if (&target != &scFormat) {
        const bool input = scope == kAudioUnitScope_Input;
        bool allowed = false;
        for (const AUChannelInfo& c : channelInfos) {
            const SInt16 n = input ? c.inChannels : c.outChannels;
            allowed = allowed || n < 0 || static_cast<UInt32>(n) == channels;
        }
        if (!allowed) return kAudioUnitErr_FormatNotSupported;
    }

    if (format.mSampleRate == target.mSampleRate && channels == target.mChannelsPerFrame)
        return noErr;
    if (initialized) return kAudioUnitErr_Initialized;

    // Whatever else the host passed is normalised to the one layout the unit renders.
    target = floatFormat(format.mSampleRate, channels);

    notify(kAudioUnitProperty_StreamFormat, scope, element);
    notify(kAudioUnitProperty_SampleRate, scope, element);
    return noErr;
}

} // namespace zk
