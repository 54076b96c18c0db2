// The one stream format the framework renders: 32-bit float, non-interleaved, packed. The unit
// starts with it, normalises every accepted format to it, and hosts (tools, tests) ask for it.
#pragma once

#include "zkplatform/AudioUnit.h"

namespace zk {

// [any-thread] Flags 0x29 (IsFloat, IsPacked, IsNonInterleaved), 4 bytes per frame and packet,
// 1 frame per packet, 32 bits per channel, reserved 0.
constexpr AudioStreamBasicDescription floatFormat(Float64 sampleRate, UInt32 channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = sampleRate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    f.mReserved = 0;
    return f;
}

} // namespace zk
