#include "Renders.h"

#include "Ports.h"
#include "TestHost.h"
#include "TolvaLite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zk::lv2::test {

Planar renderLv2(const Planar& in, double rate, const Knobs& knobs,
                 const std::vector<uint32_t>& pattern, float* latency,
                 const std::vector<Change>& changes, const std::vector<float>& enabled) {
    const auto channels = static_cast<uint32_t>(in.size());
    const size_t frames = in[0].size();
    TestHost host;
    Instance plugin(channels == 1 ? 0 : 1, rate, host.features());
    Planar out(channels, std::vector<float>(frames));
    if (!plugin.valid()) {
        ADD_FAILURE() << "instantiate failed";
        return out;
    }
    const Layout& layout = kLayouts[channels == 1 ? 0 : 1];
    float controls[kFirstAudioPort] = {knobs.bass, knobs.high, knobs.surround, knobs.tube, 0.0f,
                                       0.0f,       1.0f};
    for (uint32_t p = 0; p < kFirstAudioPort; ++p)
        plugin.connect(p, &controls[p]);
    plugin.activate();
    size_t done = 0;
    for (size_t k = 0; done < frames; ++k) {
        const auto n =
            static_cast<uint32_t>(std::min<size_t>(pattern[k % pattern.size()], frames - done));
        for (const Change& change : changes)
            if (change.frame == done) {
                controls[kPortBass] = change.knobs.bass;
                controls[kPortHigh] = change.knobs.high;
                controls[kPortSurround] = change.knobs.surround;
                controls[kPortTube] = change.knobs.tube;
            }
        if (!enabled.empty()) controls[kPortEnabled] = enabled[k % enabled.size()];
        for (uint32_t c = 0; c < channels; ++c) {
            plugin.connect(layout.audioIn(c), const_cast<float*>(in[c].data() + done));
            plugin.connect(layout.audioOut(c), out[c].data() + done);
        }
        plugin.run(n);
        done += n;
    }
    if (latency != nullptr) *latency = controls[kPortLatency];
    return out;
}

namespace {

struct Pending {
    const Planar* in = nullptr;
    size_t offset = 0;
};

OSStatus supply(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                UInt32 frames, AudioBufferList* io) {
    const auto* pending = static_cast<const Pending*>(refCon);
    AudioBuffer* buffers = io->mBuffers;
    for (UInt32 c = 0; c < io->mNumberBuffers; ++c)
        std::memcpy(buffers[c].mData, (*pending->in)[c].data() + pending->offset,
                    frames * sizeof(float));
    return noErr;
}

} // namespace

Planar renderComponent(const Planar& in, double rate, const Knobs& knobs, uint32_t block,
                       const std::vector<Change>& changes) {
    const auto channels = static_cast<UInt32>(in.size());
    const size_t frames = in[0].size();
    auto effect = std::make_unique<TolvaLite>(
        nullptr, AudioComponentDescription{kAudioUnitType_Effect, 0, 0, 0, 0});
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    f.mBytesPerPacket = f.mBytesPerFrame = 4;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    EXPECT_EQ(effect->setFormat(kAudioUnitScope_Input, f, 0), noErr);
    EXPECT_EQ(effect->setFormat(kAudioUnitScope_Output, f, 0), noErr);
    EXPECT_EQ(effect->setProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                  0, &block, sizeof block),
              noErr);
    Pending pending{&in, 0};
    const AURenderCallbackStruct source{&supply, &pending};
    EXPECT_EQ(effect->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                  &source, sizeof source),
              noErr);
    const float values[4] = {knobs.bass, knobs.high, knobs.surround, knobs.tube};
    for (UInt32 id = 0; id < 4; ++id)
        effect->setParameter(id, kAudioUnitScope_Global, 0, values[id], 0);
    EXPECT_EQ(effect->initialize(), noErr);

    Planar out(channels, std::vector<float>(frames));
    struct {
        AudioBufferList list;
        AudioBuffer extra;
    } buffers{};
    AudioTimeStamp stamp{};
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    for (size_t done = 0; done < frames;) {
        const auto n = static_cast<UInt32>(std::min<size_t>(block, frames - done));
        for (const Change& change : changes)
            if (change.frame == done) {
                const float now[4] = {change.knobs.bass, change.knobs.high, change.knobs.surround,
                                      change.knobs.tube};
                for (UInt32 id = 0; id < 4; ++id)
                    effect->setParameter(id, kAudioUnitScope_Global, 0, now[id], 0);
            }
        buffers.list.mNumberBuffers = channels;
        AudioBuffer* b = buffers.list.mBuffers;
        for (UInt32 c = 0; c < channels; ++c)
            b[c] = {1, n * UInt32{sizeof(float)}, out[c].data() + done};
        pending.offset = done;
        AudioUnitRenderActionFlags flags = 0;
        EXPECT_EQ(effect->render(&flags, &stamp, 0, n, &buffers.list), noErr);
        stamp.mSampleTime += n;
        done += n;
    }
    return out;
}

} // namespace zk::lv2::test
