// Initialisation, buffer preparation and the render cycle: input pull, side chain, buffer
// choice, bypass, render notifications.
#include "AudioUnitBase.h"
#include "adapter/HostCalls.h"
#include "dsp/DenormalGuard.h"

#include <algorithm>
#include <cstring>

namespace zk {
namespace {

// A buffer either asks for the unit's memory (null) or holds `frames` floats.
bool holdsFrames(const AudioBuffer& b, UInt32 frames) {
    return b.mData == nullptr || b.mDataByteSize >= frames * UInt32{sizeof(float)};
}

} // namespace

bool AudioUnitBase::channelConfigurationAccepted() const {
    const UInt32 outCh = outFormat.mChannelsPerFrame;
    UInt32 inCh = 0;
    if (!instrument) {
        if (!(inFormat.mSampleRate == outFormat.mSampleRate)) return false;
        inCh = inFormat.mChannelsPerFrame;
    }
    for (const AUChannelInfo& c : channelInfos) {
        const bool inOk = c.inChannels < 0 || static_cast<UInt32>(c.inChannels) == inCh;
        bool outOk;
        if (c.inChannels == -1 && c.outChannels == -1)
            outOk = inCh == outCh || instrument;
        else
            outOk = c.outChannels < 0 || static_cast<UInt32>(c.outChannels) == outCh;
        if (inOk && outOk) return true;
    }
    return false; // also for an empty list
}

OSStatus AudioUnitBase::initialize() {
    if (!channelConfigurationAccepted()) return kAudioUnitErr_FormatNotSupported;
    allocateAndPrepare();
    initialized = true;
    return noErr;
}

OSStatus AudioUnitBase::uninitialize() {
    initialized = false;
    return noErr;
}

OSStatus AudioUnitBase::resetSelector() {
    if (initialized) reset();
    midi.clear();
    return noErr;
}

void AudioUnitBase::allocateAndPrepare() {
    const UInt32 outCh = outFormat.mChannelsPerFrame;
    const UInt32 inCh = instrument ? 0 : inFormat.mChannelsPerFrame;
    const size_t n = std::max(inCh, outCh);
    try {
        inScratch.assign(size_t{maxFrames} * n, 0.0f);
        outScratch.assign(size_t{maxFrames} * n, 0.0f);
        if (hasSidechain) scScratch.assign(size_t{maxFrames} * scFormat.mChannelsPerFrame, 0.0f);
        scCount = 0;
        prepare(outFormat.mSampleRate, maxFrames, outCh);
        reset();
    } catch (...) {
        // Half-sized buffers must never meet a render: the host has to initialise again.
        initialized = false;
        throw;
    }
}

OSStatus AudioUnitBase::addRenderNotify(AURenderCallback proc, void* userData) {
    return notifySlots.add(proc, userData) ? noErr : memFullErr;
}

OSStatus AudioUnitBase::removeRenderNotify(AURenderCallback proc, void* userData) {
    notifySlots.remove(proc, userData);
    return noErr;
}

void AudioUnitBase::callNotify(AudioUnitRenderActionFlags flags, const AudioTimeStamp* timeStamp,
                               UInt32 bus, UInt32 frames, AudioBufferList* ioData) {
    if (notifySlots.empty()) return;
    for (unsigned i = 0; i < RenderNotifySlots::kCount; ++i) {
        const RenderNotifySlots::Pair slot = notifySlots.load(i);
        if (slot.proc == nullptr) continue;
        AudioUnitRenderActionFlags local = flags; // one callback's changes reach no other
        slot.proc(slot.userData, &local, timeStamp, bus, frames, ioData);
    }
}

void AudioUnitBase::pointOutputsAtScratch(AudioBufferList* ioData, UInt32 frames) {
    for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c) {
        AudioBuffer& b = ioData->mBuffers[c];
        if (b.mData == nullptr) b.mData = outScratch.data() + size_t{c} * maxFrames;
        b.mNumberChannels = 1;
        b.mDataByteSize = frames * sizeof(float);
    }
}

void AudioUnitBase::pullSidechain(const AudioTimeStamp* timeStamp, UInt32 frames) {
    scCount = 0;
    const InputSource& source = sources[1];
    const UInt32 channels = scFormat.mChannelsPerFrame;
    if (!hasSidechain || !source.isSet() || scScratch.size() < size_t{maxFrames} * channels) return;
    sidechainList->mNumberBuffers = channels;
    for (UInt32 c = 0; c < channels; ++c)
        sidechainList->mBuffers[c] = AudioBuffer{1, frames * UInt32{sizeof(float)},
                                                 scScratch.data() + size_t{c} * maxFrames};
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status =
        source.callback.inputProc != nullptr
            ? source.callback.inputProc(source.callback.inputProcRefCon, &flags, timeStamp, 1,
                                        frames, sidechainList)
            : host::renderUpstream(source.connection, &flags, timeStamp, frames, sidechainList);
    if (status != noErr) return;
    const UInt32 returned = std::min(sidechainList->mNumberBuffers, kMaxChannels);
    for (UInt32 c = 0; c < returned; ++c) {
        if (sidechainList->mBuffers[c].mData == nullptr ||
            !holdsFrames(sidechainList->mBuffers[c], frames))
            return;
        scView[c] = static_cast<const float*>(sidechainList->mBuffers[c].mData);
    }
    scCount = returned;
}

OSStatus AudioUnitBase::render(AudioUnitRenderActionFlags* ioFlags, const AudioTimeStamp* timeStamp,
                               UInt32 bus, UInt32 frames, AudioBufferList* ioData) {
    if (!initialized) return kAudioUnitErr_Uninitialized;
    if (bus != 0) return kAudioUnitErr_InvalidElement;
    if (frames > maxFrames) return kAudioUnitErr_TooManyFramesToProcess;
    if (timeStamp == nullptr || ioData == nullptr) return paramErr;
    const UInt32 outCh = outFormat.mChannelsPerFrame;
    if (ioData->mNumberBuffers != outCh) return kAudioUnitErr_FormatNotSupported;
    // Memory the host gives must hold the frames it asks for; a null pointer asks for ours.
    for (UInt32 c = 0; c < outCh; ++c)
        if (!holdsFrames(ioData->mBuffers[c], frames)) return paramErr;

    const AudioUnitRenderActionFlags flags = ioFlags != nullptr ? *ioFlags : 0;
    callNotify(flags | kAudioUnitRenderAction_PreRender, timeStamp, 0, frames, ioData);
    const ScopedFlushDenormals flush; // restored on every way out

    float* out[kMaxChannels]{};
    if (instrument) {
        pointOutputsAtScratch(ioData, frames);
        for (UInt32 c = 0; c < outCh; ++c)
            out[c] = static_cast<float*>(ioData->mBuffers[c].mData);
        renderInstrument(out, outCh, frames);
        callNotify(flags | kAudioUnitRenderAction_PostRender, timeStamp, 0, frames, ioData);
        return noErr;
    }

    const UInt32 inCh = inFormat.mChannelsPerFrame;
    inputList->mNumberBuffers = inCh;
    for (UInt32 c = 0; c < inCh; ++c)
        inputList->mBuffers[c] = AudioBuffer{1, frames * UInt32{sizeof(float)},
                                             inScratch.data() + size_t{c} * maxFrames};

    const InputSource& source = sources[0];
    AudioUnitRenderActionFlags pullFlags = 0;
    OSStatus status = kAudioUnitErr_NoConnection;
    if (source.callback.inputProc != nullptr)
        status = source.callback.inputProc(source.callback.inputProcRefCon, &pullFlags, timeStamp,
                                           0, frames, inputList);
    else if (source.connection.sourceAudioUnit != nullptr)
        status = host::renderUpstream(source.connection, &pullFlags, timeStamp, frames, inputList);
    // A source that hands back its own buffers must hand back whole ones: a short one fails
    // the pull rather than being read past its end.
    for (UInt32 c = 0; c < inCh && status == noErr; ++c)
        if (!holdsFrames(inputList->mBuffers[c], frames)) status = paramErr;
    if (status != noErr) {
        pointOutputsAtScratch(ioData, frames);
        callNotify(flags | kAudioUnitRenderAction_PostRender |
                       kAudioUnitRenderAction_PostRenderError,
                   timeStamp, 0, frames, ioData);
        return status; // queued MIDI waits for the next completed render
    }

    pullSidechain(timeStamp, frames);

    // The source may have swapped in its own buffers. One that hands back a null pointer
    // gets a silent scratch channel instead of crashing the effect.
    const float* in[kMaxChannels]{};
    for (UInt32 c = 0; c < inCh; ++c) {
        void* data = inputList->mBuffers[c].mData;
        if (data == nullptr) {
            float* silent = inScratch.data() + size_t{c} * maxFrames;
            std::fill_n(silent, frames, 0.0f);
            data = silent;
        }
        in[c] = static_cast<const float*>(data);
    }
    for (UInt32 c = 0; c < outCh; ++c) {
        AudioBuffer& b = ioData->mBuffers[c];
        if (b.mData == nullptr)
            b.mData = inPlace != 0 && c < inCh ? const_cast<float*>(in[c])
                                               : outScratch.data() + size_t{c} * maxFrames;
        b.mNumberChannels = 1;
        b.mDataByteSize = frames * sizeof(float);
        out[c] = static_cast<float*>(b.mData);
    }

    if (bypass.load()) {
        for (UInt32 c = 0; c < outCh; ++c) {
            const float* src = in[std::min(c, inCh - 1)];
            if (out[c] != src) std::memmove(out[c], src, size_t{frames} * sizeof(float));
        }
    } else {
        if (!midi.empty())
            renderEffectMIDI(in, out, outCh, frames);
        else
            process(in, out, outCh, frames);
        renderCount.fetch_add(1, std::memory_order_relaxed);
    }
    midi.clear();

    callNotify(flags | kAudioUnitRenderAction_PostRender, timeStamp, 0, frames, ioData);
    return noErr;
}

} // namespace zk
