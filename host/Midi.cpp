// MIDI input: the queue filled by the MIDIEvent selector and processing split at event offsets.
#include "AudioUnitBase.h"

#include <algorithm>

namespace zk {

// Holds incoming MIDI until the next render and applies each event at its own frame. midiEvent
// trims the bytes to MIDI range and queues them, refusing units that take no MIDI. Both render
// paths end in scheduleMIDI, which sorts the queue, alternates handleMIDI with process, then
// empties it.
OSStatus AudioUnitBase::midiEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset) {
    if (!midiCapable) return kAudioUnitErr_InvalidProperty;
    midi.push(MIDIEvent{offset, static_cast<uint8_t>(status & 0xFF),
                        static_cast<uint8_t>(data1 & 0x7F), static_cast<uint8_t>(data2 & 0x7F)});
    return noErr;
}

void AudioUnitBase::renderEffectMIDI(const float* const* in, float* const* out, UInt32 channels,
                                     UInt32 frames) {
    scheduleMIDI(in, inFormat.mChannelsPerFrame, out, channels, frames);
}

void AudioUnitBase::renderInstrument(float* const* out, UInt32 channels, UInt32 frames) {
    scheduleMIDI(nullptr, 0, out, channels, frames);
}

void AudioUnitBase::scheduleMIDI(const float* const* in, UInt32 inChannels, float* const* out,
                                 UInt32 channels, UInt32 frames) {
    const UInt32 count = midi.sortByOffset();
    UInt32 next = 0;
    const UInt32 nIn = std::min(inChannels, kMaxChannels);
    const UInt32 nOut = std::min(channels, kMaxChannels);
    // With 512 frames and events at 0, 100 and 600, the first is handled, frames 0 to 99 run, the
    // second is handled, then frames 100 to 511 run.
    for (UInt32 pos = 0; pos < frames;) {
        while (next < count && midi[next].offset <= pos)
            handleMIDI(midi[next++]);
        UInt32 end = frames;
        if (next < count && midi[next].offset < frames) end = midi[next].offset;
        if (end <= pos) end = pos + 1;

        const float* segIn[kMaxChannels]{};
        float* segOut[kMaxChannels]{};
        for (UInt32 c = 0; c < nIn; ++c)
            segIn[c] = in[c] + pos;
        for (UInt32 c = 0; c < nOut; ++c)
            segOut[c] = out[c] + pos;
        process(in != nullptr ? segIn : nullptr, segOut, channels, end - pos);
        pos = end;
    }
    // Events at or past the block's end are delivered now, not carried over; with zero frames that
    // is all of them.
    while (next < count)
        handleMIDI(midi[next++]);
    midi.clear();
}

} // namespace zk
