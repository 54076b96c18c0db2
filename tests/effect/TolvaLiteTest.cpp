// The TolvaLite effect as the host sees it through its component entry.
#include "TolvaLite.h"
#include "../host/CFHelpers.h"
#include "../host/Harness.h"

#include <cmath>
#include <vector>

namespace zk::test {
namespace {

constexpr AudioUnitScope G = kAudioUnitScope_Global;

AudioComponentDescription tolva() {
    return AudioComponentDescription{kAudioUnitType_Effect, fourCC("tvlt"), fourCC("Zlvk"), 0, 0};
}

// The parameters written out as the host sees them, on purpose not read from the plug-in's
// table: a slip in the table must fail here.
TEST(TolvaLite, ParametersAsDeclared) {
    Host<TolvaLite> host(tolva());
    struct Case {
        UInt32 id;
        const char* name;
        float min, max, def;
        AudioUnitParameterUnit unit;
        UInt32 flags;
    } cases[] = {
        {0, "BASS", 0, 6, 0, kAudioUnitParameterUnit_Generic, 0xC8000000},
        {1, "HIGH", 0, 6, 0, kAudioUnitParameterUnit_Generic, 0xC8000000},
        {2, "SURROUND", 0, 5, 0, kAudioUnitParameterUnit_Generic, 0xC8000000},
        {3, "TUBE", 0, 8, 0, kAudioUnitParameterUnit_Generic, 0xC8000000},
        {4, "TUBE METER", -20, 3, -20, kAudioUnitParameterUnit_Decibels, 0x48008000},
    };
    for (const Case& c : cases) {
        AudioUnitParameterInfo info{};
        ASSERT_EQ(host.getValue(kAudioUnitProperty_ParameterInfo, G, c.id, info), noErr);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(str(info.cfNameString), c.name);
        EXPECT_EQ(info.unitName, nullptr);
        EXPECT_EQ(info.minValue, c.min);
        EXPECT_EQ(info.maxValue, c.max);
        EXPECT_EQ(info.defaultValue, c.def);
        EXPECT_EQ(info.unit, c.unit);
        EXPECT_EQ(info.flags, c.flags) << c.name;
        EXPECT_EQ(host.param(c.id), c.def) << "before any write";
        CFArrayRef strings = nullptr;
        EXPECT_EQ(host.getValue(kAudioUnitProperty_ParameterValueStrings, G, c.id, strings),
                  kAudioUnitErr_InvalidProperty);
    }
    AudioUnitParameterID ids[5] = {};
    UInt32 size = sizeof ids;
    ASSERT_EQ(host.get(kAudioUnitProperty_ParameterList, G, 0, ids, &size), noErr);
    EXPECT_EQ(size, 20u);
    for (UInt32 i = 0; i < 5; ++i)
        EXPECT_EQ(ids[i], i);
    EXPECT_EQ(host.setParam(5, 1.0f), kAudioUnitErr_InvalidParameter);
}

TEST(TolvaLite, KnobsClampAndTheMeterIgnoresHostWrites) {
    Host<TolvaLite> host(tolva());
    EXPECT_EQ(host.setParam(TolvaLite::kBass, 10.0f), noErr);
    EXPECT_EQ(host.param(TolvaLite::kBass), 6.0f);
    EXPECT_EQ(host.setParam(TolvaLite::kTube, -1.0f), noErr);
    EXPECT_EQ(host.param(TolvaLite::kTube), 0.0f);
    EXPECT_EQ(host.setParam(TolvaLite::kSurround, NAN), noErr);
    EXPECT_EQ(host.param(TolvaLite::kSurround), 0.0f);
    EXPECT_EQ(host.setParam(TolvaLite::kTubeMeter, 1.0f), noErr);
    EXPECT_EQ(host.param(TolvaLite::kTubeMeter), -20.0f);
}

TEST(TolvaLite, MonoAndStereoOnlyAndNoFactoryPresets) {
    Host<TolvaLite> host(tolva());
    AUChannelInfo configs[4] = {};
    UInt32 size = sizeof configs;
    ASSERT_EQ(host.get(kAudioUnitProperty_SupportedNumChannels, G, 0, configs, &size), noErr);
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(configs[0].inChannels, 1);
    EXPECT_EQ(configs[0].outChannels, 1);
    EXPECT_EQ(configs[1].inChannels, 2);
    EXPECT_EQ(configs[1].outChannels, 2);
    EXPECT_EQ(host.setFormat(kAudioUnitScope_Output, 48000, 3), kAudioUnitErr_FormatNotSupported);

    CFArrayRef presets = nullptr;
    EXPECT_EQ(host.getValue(kAudioUnitProperty_FactoryPresets, G, 0, presets),
              kAudioUnitErr_InvalidProperty);
    AUPreset present{};
    ASSERT_EQ(host.getValue(kAudioUnitProperty_PresentPreset, G, 0, present), noErr);
    EXPECT_EQ(present.presetNumber, -1);
    EXPECT_EQ(str(present.presetName), "Untitled");
    EXPECT_EQ(
        host.setValue(kAudioUnitProperty_PresentPreset, G, 0, AUPreset{0, present.presetName}),
        kAudioUnitErr_InvalidPropertyValue);
    CFRelease(present.presetName);
    EXPECT_EQ(host.midi(0x90, 60, 100, 0), kAudioUnitErr_InvalidProperty);
    UInt32 inputs = 0;
    ASSERT_EQ(host.getValue(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, inputs),
              noErr);
    EXPECT_EQ(inputs, 1u) << "no side chain";
}

TEST(TolvaLite, FreshStateIsThirtySixBytesOfKnobs) {
    Host<TolvaLite> host(tolva());
    CFPropertyListRef plist = nullptr;
    ASSERT_EQ(host.getValue(kAudioUnitProperty_ClassInfo, G, 0, plist), noErr);
    CF state(plist);
    EXPECT_EQ(number(dictGet(plist, "version")), 0);
    EXPECT_EQ(number(dictGet(plist, "type")), SInt32(kAudioUnitType_Effect));
    EXPECT_EQ(number(dictGet(plist, "subtype")), SInt32(fourCC("tvlt")));
    EXPECT_EQ(number(dictGet(plist, "manufacturer")), SInt32(fourCC("Zlvk")));
    EXPECT_EQ(str(dictGet(plist, "name")), "Untitled");
    const std::vector<UInt8> expected = {0x5A, 0x4B, 0x57, 0x70, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0,    0,    0,    1,    0, 0, 0, 0, 0, 0, 0, 2,
                                         0,    0,    0,    0,    0, 0, 0, 3, 0, 0, 0, 0};
    EXPECT_EQ(dataBytes(dictGet(plist, "data")), expected);

    Host<TolvaLite> other(tolva());
    ASSERT_EQ(other.setParam(TolvaLite::kHigh, 3.0f), noErr);
    CFPropertyListRef changed = nullptr;
    ASSERT_EQ(other.getValue(kAudioUnitProperty_ClassInfo, G, 0, changed), noErr);
    CF changedState(changed);
    const std::vector<UInt8> data = dataBytes(dictGet(changed, "data"));
    EXPECT_EQ(std::vector<UInt8>(data.begin() + 12, data.begin() + 20),
              (std::vector<UInt8>{0, 0, 0, 1, 0x40, 0x40, 0, 0}));
    ASSERT_EQ(host.setValue(kAudioUnitProperty_ClassInfo, G, 0, changed), noErr);
    EXPECT_EQ(host.param(TolvaLite::kHigh), 3.0f);
}

TEST(TolvaLite, RendersMonoAndStereoBlocks) {
    for (UInt32 channels : {1u, 2u}) {
        Host<TolvaLite> host(tolva());
        ASSERT_EQ(host.setFormat(kAudioUnitScope_Input, 48000, channels), noErr);
        ASSERT_EQ(host.setFormat(kAudioUnitScope_Output, 48000, channels), noErr);
        struct Sine {
            static OSStatus proc(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                 UInt32 frames, AudioBufferList* list) {
                for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
                    for (UInt32 i = 0; i < frames; ++i)
                        static_cast<float*>(list->mBuffers[c].mData)[i] =
                            0.25f * std::sin(0.05f * float(i));
                return noErr;
            }
        };
        ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                AURenderCallbackStruct{&Sine::proc, nullptr}),
                  noErr);
        ASSERT_EQ(host.initialize(), noErr);
        AudioTimeStamp ts{};
        for (UInt32 frames : {4096u, 1u, 1000u, 0u}) {
            Buffers io(channels, 4096);
            ASSERT_EQ(host.render(nullptr, &ts, 0, frames, io.list()), noErr) << frames;
            for (UInt32 c = 0; c < channels; ++c)
                for (UInt32 i = 0; i < frames; ++i)
                    ASSERT_TRUE(std::isfinite(io.channel(c)[i]));
        }
        UInt32 status[2] = {};
        ASSERT_EQ(host.getValue(kRenderStatusProperty, G, 0, status), noErr);
        EXPECT_EQ(status[0], 4u);
        EXPECT_EQ(status[1], 0u);
        Float64 latency = -1;
        ASSERT_EQ(host.getValue(kAudioUnitProperty_Latency, G, 0, latency), noErr);
        EXPECT_GE(latency, 0.0);
    }
}

// A loud two-channel test signal with different content per channel, continuous across blocks.
OSStatus loudStereo(void* position, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                    UInt32 frames, AudioBufferList* list) {
    auto& n = *static_cast<UInt32*>(position);
    for (UInt32 i = 0; i < frames; ++i, ++n)
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
            static_cast<float*>(list->mBuffers[c].mData)[i] =
                0.9f * std::sin(0.013f * float(n) * float(c + 1)) + (n % 97 == 0 ? 0.5f : 0.0f);
    return noErr;
}

// Renders `blocks` blocks of 512 frames at `rate` and returns the output, channel after channel.
std::vector<float> renderAt(Host<TolvaLite>& host, Float64 rate, UInt32& position, int blocks) {
    EXPECT_EQ(host.setFormat(kAudioUnitScope_Input, rate, 2), noErr);
    EXPECT_EQ(host.setFormat(kAudioUnitScope_Output, rate, 2), noErr);
    EXPECT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                            AURenderCallbackStruct{&loudStereo, &position}),
              noErr);
    EXPECT_EQ(host.initialize(), noErr);
    std::vector<float> out;
    AudioTimeStamp ts{};
    for (int b = 0; b < blocks; ++b) {
        Buffers io(2, 512);
        EXPECT_EQ(host.render(nullptr, &ts, 0, 512, io.list()), noErr);
        for (UInt32 c = 0; c < 2; ++c)
            out.insert(out.end(), io.channel(c), io.channel(c) + 512);
    }
    return out;
}

// Uninitialise, new formats, initialise: the unit reports the new rate's latency and renders as
// a unit opened at that rate does, bounded by the limiter's ceiling.
TEST(TolvaLite, AnInitialisedUnitMovedToAnotherRateRendersLikeAFreshOne) {
    Host<TolvaLite> moved(tolva()), fresh(tolva());
    for (Host<TolvaLite>* h : {&moved, &fresh})
        for (UInt32 knob : {0u, 1u, 2u, 3u})
            ASSERT_EQ(h->setParam(knob, 5.0f), noErr);
    UInt32 position = 0;
    renderAt(moved, 44100, position, 8);
    Float64 before = 0;
    ASSERT_EQ(moved.getValue(kAudioUnitProperty_Latency, G, 0, before), noErr);

    ASSERT_EQ(moved.uninitialize(), noErr);
    position = 0;
    const std::vector<float> after = renderAt(moved, 96000, position, 8);
    position = 0;
    const std::vector<float> reference = renderAt(fresh, 96000, position, 8);

    Float64 latency = 0, freshLatency = 0;
    ASSERT_EQ(moved.getValue(kAudioUnitProperty_Latency, G, 0, latency), noErr);
    ASSERT_EQ(fresh.getValue(kAudioUnitProperty_Latency, G, 0, freshLatency), noErr);
    EXPECT_EQ(latency, freshLatency);
    EXPECT_NE(latency, before) << "the look-ahead is a number of frames at the new rate";
    ASSERT_EQ(after.size(), reference.size());
    double energy = 0, maxDiff = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_LE(std::fabs(after[i]), zk::TolvaLiteDSP::kCeiling) << i;
        maxDiff = std::max(maxDiff, double(std::fabs(after[i] - reference[i])));
        energy += double(after[i]) * after[i];
    }
    EXPECT_GT(energy / double(after.size()), 1e-3) << "real output, not silence";
    // The hiss generator is never re-seeded (it continues across prepares and clears), so the
    // moved unit matches the fresh one to within the hiss, about -90 dB.
    EXPECT_LT(maxDiff, 1e-4);
}

} // namespace
} // namespace zk::test
