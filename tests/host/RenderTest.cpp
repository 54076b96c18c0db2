// Initialisation and the render cycle: checks, input pull, buffers, bypass, notifications,
// side chain, floating-point mode.
#include "Harness.h"
#include "ProbeUnits.h"

#include <array>
#include <string>
#include <xmmintrin.h>

namespace zk::test {
namespace {

constexpr AudioUnitScope G = kAudioUnitScope_Global, In = kAudioUnitScope_Input,
                         Out = kAudioUnitScope_Output;

// An input source: fills channel c, frame i with c * 1000 + i + 1, or fails.
struct Source {
    OSStatus status = noErr;
    int calls = 0;
    UInt32 bus = 99, frames = 0, buffers = 0;
    AudioUnitRenderActionFlags flagsSeen = 0xFFFF;
    bool swapInOwnBuffers = false;
    bool nullFirstBuffer = false;
    UInt32 returnBuffers = 0xFFFF; // override of mNumberBuffers, when set
    float own[kMaxChannels][512] = {};

    static OSStatus proc(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                         UInt32 bus, UInt32 frames, AudioBufferList* list) {
        auto& s = *static_cast<Source*>(self);
        ++s.calls;
        s.bus = bus;
        s.frames = frames;
        s.buffers = list->mNumberBuffers;
        s.flagsSeen = *flags;
        if (s.status != noErr) return s.status;
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
            if (s.swapInOwnBuffers) list->mBuffers[c].mData = s.own[c];
            auto* d = static_cast<float*>(list->mBuffers[c].mData);
            for (UInt32 i = 0; i < frames; ++i)
                d[i] = float(c * 1000 + i + 1);
        }
        if (s.nullFirstBuffer) list->mBuffers[0].mData = nullptr;
        if (s.returnBuffers != 0xFFFF) {
            for (UInt32 c = list->mNumberBuffers; c < s.returnBuffers; ++c)
                list->mBuffers[c] = AudioBuffer{1, frames * 4, s.own[c % kMaxChannels]};
            list->mNumberBuffers = s.returnBuffers;
        }
        return noErr;
    }
    AURenderCallbackStruct callback() { return {&Source::proc, this}; }
};

// Render-notify callback that logs its flags and may scribble on its own flag word.
struct Notes {
    std::vector<std::pair<int, AudioUnitRenderActionFlags>> calls;
    int id = 0;
    bool scribble = false;
    static OSStatus proc(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                         UInt32, UInt32, AudioBufferList*) {
        auto& n = *static_cast<Notes*>(self);
        n.calls.emplace_back(n.id, *flags);
        if (n.scribble) *flags |= 0x7000;
        return -1; // ignored
    }
};

template <typename T = ProbeUnit> struct Rig {
    explicit Rig(UInt32 in = 2, UInt32 out = 2, UInt32 type = kAudioUnitType_Effect) : host(type) {
        if (type != kAudioUnitType_MusicDevice) {
            EXPECT_EQ(host.setFormat(In, 48000, in), noErr);
        }
        EXPECT_EQ(host.setFormat(Out, 48000, out), noErr);
        EXPECT_EQ(host.setValue(kAudioUnitProperty_MaximumFramesPerSlice, G, 0, UInt32{512}),
                  noErr);
        if (type != kAudioUnitType_MusicDevice) {
            EXPECT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, In, 0, source.callback()),
                      noErr);
        }
        EXPECT_EQ(host.initialize(), noErr);
    }
    OSStatus render(Buffers& io, UInt32 frames, AudioUnitRenderActionFlags* flags = nullptr) {
        return host.render(flags, &ts, 0, frames, io.list());
    }
    T& unit() { return host.unit(); }

    Host<T> host;
    Source source;
    AudioTimeStamp ts{};
};

TEST(Initialize, ChecksFormatsAgainstTheChannelConfigurations) {
    struct Case {
        const char* what;
        Float64 inRate, outRate;
        UInt32 inCh, outCh;
        OSStatus err;
    } cases[] = {
        {"rates differ", 48000, 44100, 2, 2, kAudioUnitErr_FormatNotSupported},
        {"mono", 48000, 48000, 1, 1, noErr},
        {"stereo", 96000, 96000, 2, 2, noErr},
        {"stereo to mono", 48000, 48000, 2, 1, kAudioUnitErr_FormatNotSupported},
        {"mono to stereo", 48000, 48000, 1, 2, kAudioUnitErr_FormatNotSupported},
    };
    for (const Case& c : cases) {
        Host<ProbeUnit> host;
        ASSERT_EQ(host.setFormat(In, c.inRate, c.inCh), noErr);
        ASSERT_EQ(host.setFormat(Out, c.outRate, c.outCh), noErr);
        EXPECT_EQ(host.initialize(), c.err) << c.what;
        EXPECT_EQ(host.unit().isInitialized(), c.err == noErr) << c.what;
        EXPECT_EQ(host.unit().log, c.err == noErr ? "PR" : "") << c.what;
        if (c.err == noErr) {
            EXPECT_EQ(host.unit().preparedRate, c.outRate);
            EXPECT_EQ(host.unit().preparedChannels, c.outCh);
            EXPECT_EQ(host.unit().preparedFrames, 4096u);
        }
    }
}

TEST(Initialize, WildcardsInstrumentsAndEmptyLists) {
    {
        Host<AnyCountUnit> host; // {-1,-1}: any count, input equal to output
        ASSERT_EQ(host.setFormat(In, 48000, 5), noErr);
        ASSERT_EQ(host.setFormat(Out, 48000, 5), noErr);
        EXPECT_EQ(host.initialize(), noErr);
        ASSERT_EQ(host.uninitialize(), noErr);
        ASSERT_EQ(host.setFormat(Out, 48000, 6), noErr);
        EXPECT_EQ(host.initialize(), kAudioUnitErr_FormatNotSupported);
    }
    {
        Host<AnyCountUnit> host(kAudioUnitType_MusicDevice); // instruments have no input
        ASSERT_EQ(host.setFormat(Out, 44100, 6), noErr);
        EXPECT_EQ(host.initialize(), noErr);
        EXPECT_EQ(host.unit().preparedChannels, 6u);
    }
    {
        Host<ProbeUnit> host(kAudioUnitType_MusicDevice); // input rate not consulted
        ASSERT_EQ(host.setFormat(Out, 96000, 1), noErr);
        EXPECT_EQ(host.initialize(), kAudioUnitErr_FormatNotSupported) << "no {0, n} pair";
    }
    {
        Host<MonoToStereoUnit> host;
        ASSERT_EQ(host.setFormat(In, 44100, 1), noErr);
        EXPECT_EQ(host.initialize(), noErr);
    }
    {
        Host<NoConfigUnit> host;
        EXPECT_EQ(host.initialize(), kAudioUnitErr_FormatNotSupported);
    }
}

TEST(Initialize, AgainPreparesAgainAndUninitializeReleasesNothing) {
    Rig<> rig;
    EXPECT_EQ(rig.host.initialize(), noErr);
    EXPECT_EQ(rig.unit().log, "PRPR");
    EXPECT_EQ(rig.host.uninitialize(), noErr);
    EXPECT_EQ(rig.unit().log, "PRPR");
    Buffers io(2, 64);
    EXPECT_EQ(rig.render(io, 64), kAudioUnitErr_Uninitialized);
    EXPECT_EQ(rig.host.reset(), noErr);
    EXPECT_EQ(rig.unit().log, "PRPR") << "Reset of an uninitialised unit resets nothing";
    EXPECT_EQ(rig.host.initialize(), noErr);
    EXPECT_EQ(rig.host.reset(), noErr);
    EXPECT_EQ(rig.unit().log, "PRPRPRR");
}

TEST(Render, RefusedCallsReturnTheirErrorBeforeAnyNotification) {
    Rig<> rig;
    Notes notes;
    ASSERT_EQ(rig.host.addRenderNotify(&Notes::proc, &notes), noErr);
    Buffers stereo(2, 512), mono(1, 512);
    struct Case {
        const char* what;
        UInt32 bus, frames;
        bool timeStamp;
        AudioBufferList* list;
        OSStatus err;
    } cases[] = {
        {"bus 1", 1, 64, true, stereo.list(), kAudioUnitErr_InvalidElement},
        {"bus 1 and too many frames", 1, 513, false, nullptr, kAudioUnitErr_InvalidElement},
        {"maxFrames + 1", 0, 513, true, stereo.list(), kAudioUnitErr_TooManyFramesToProcess},
        {"null time stamp", 0, 64, false, stereo.list(), paramErr},
        {"null list", 0, 64, true, nullptr, paramErr},
        {"one buffer for stereo", 0, 64, true, mono.list(), kAudioUnitErr_FormatNotSupported},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            rig.host.render(nullptr, c.timeStamp ? &rig.ts : nullptr, c.bus, c.frames, c.list),
            c.err)
            << c.what;
    EXPECT_TRUE(notes.calls.empty());
    EXPECT_EQ(rig.source.calls, 0);
    EXPECT_EQ(rig.unit().renderCounter(), 0u);
    EXPECT_EQ(rig.render(stereo, 512), noErr) << "exactly maxFrames";
    EXPECT_EQ(rig.unit().renderCounter(), 1u);

    ASSERT_EQ(rig.host.uninitialize(), noErr);
    EXPECT_EQ(rig.host.render(nullptr, nullptr, 1, 9999, nullptr), kAudioUnitErr_Uninitialized);
}

TEST(Render, PullsInputAndProcessesIntoTheHostsBuffers) {
    Rig<> rig;
    Buffers io(2, 256);
    AudioUnitRenderActionFlags flags = 0x10;
    ASSERT_EQ(rig.render(io, 256, &flags), noErr);
    EXPECT_EQ(flags, 0x10u) << "the caller's flag word is never written";
    EXPECT_EQ(rig.source.calls, 1);
    EXPECT_EQ(rig.source.bus, 0u);
    EXPECT_EQ(rig.source.frames, 256u);
    EXPECT_EQ(rig.source.buffers, 2u);
    EXPECT_EQ(rig.source.flagsSeen, 0u);
    ASSERT_EQ(rig.unit().segments.size(), 1u);
    EXPECT_EQ(rig.unit().segments[0].out0, io.channel(0));
    EXPECT_EQ(io.channel(0)[9], 20.0f);
    EXPECT_EQ(io.channel(1)[0], 2002.0f);
    EXPECT_EQ(io.list()->mBuffers[1].mDataByteSize, 1024u);
    EXPECT_EQ(rig.unit().renderCounter(), 1u);
}

TEST(Render, NullOutputBuffersFollowTheInPlaceSwitch) {
    for (UInt32 inPlace : {1u, 0u}) {
        Rig<> rig;
        ASSERT_EQ(rig.host.setValue(kAudioUnitProperty_InPlaceProcessing, G, 0, inPlace), noErr);
        Buffers io(2, 128, false);
        ASSERT_EQ(rig.render(io, 128), noErr);
        const Segment& s = rig.unit().segments.at(0);
        EXPECT_EQ(s.out0 == s.in0, inPlace == 1) << "in-place " << inPlace;
        EXPECT_EQ(io.channel(0), s.out0);
        EXPECT_NE(io.channel(0), io.channel(1));
        EXPECT_EQ(io.channel(1)[3], 2008.0f);
    }
}

TEST(Render, UsesTheSourcesOwnBuffersAndSurvivesANullOne) {
    Rig<> rig;
    rig.source.swapInOwnBuffers = true;
    Buffers io(2, 64, false);
    ASSERT_EQ(rig.render(io, 64), noErr);
    EXPECT_EQ(rig.unit().segments.at(0).in0, rig.source.own[0]);
    EXPECT_EQ(io.channel(0), rig.source.own[0]) << "in place on the source's memory";

    rig.source.swapInOwnBuffers = false;
    rig.source.nullFirstBuffer = true;
    Buffers io2(2, 64);
    ASSERT_EQ(rig.render(io2, 64), noErr);
    EXPECT_EQ(io2.channel(0)[10], 0.0f) << "a missing input channel reads as silence";
    EXPECT_EQ(io2.channel(1)[10], 2022.0f);
}

TEST(Render, FailingOrMissingInputReportsItsErrorAfterBothNotifications) {
    for (OSStatus failure : std::array<OSStatus, 2>{-1234, kAudioUnitErr_NoConnection}) {
        Rig<ProbeUnit> rig(2, 2, kAudioUnitType_MusicEffect);
        if (failure == kAudioUnitErr_NoConnection) {
            ASSERT_EQ(rig.host.setValue(kAudioUnitProperty_SetRenderCallback, In, 0,
                                        AURenderCallbackStruct{}),
                      noErr);
        } else {
            rig.source.status = failure;
        }
        Notes notes;
        ASSERT_EQ(rig.host.addRenderNotify(&Notes::proc, &notes), noErr);
        ASSERT_EQ(rig.host.midi(0x90, 60, 100, 5), noErr);
        Buffers io(2, 64, false);
        AudioUnitRenderActionFlags flags = 0x10;
        EXPECT_EQ(rig.render(io, 64, &flags), failure);
        EXPECT_EQ(notes.calls,
                  (std::vector<std::pair<int, AudioUnitRenderActionFlags>>{{0, 0x14}, {0, 0x118}}));
        EXPECT_NE(io.channel(0), nullptr) << "null outputs point at the unit's scratch";
        EXPECT_NE(io.channel(1), nullptr);
        EXPECT_NE(io.channel(0), io.channel(1));
        EXPECT_EQ(io.list()->mBuffers[0].mDataByteSize, 256u);
        EXPECT_TRUE(rig.unit().segments.empty());
        EXPECT_EQ(rig.unit().renderCounter(), 0u);
        EXPECT_EQ(rig.unit().queuedMIDIEvents(), 1u) << "kept for the next completed render";

        Buffers given(2, 64);
        given.channel(0)[0] = 42.0f;
        EXPECT_EQ(rig.render(given, 64), failure);
        EXPECT_EQ(given.channel(0)[0], 42.0f) << "output samples untouched";
    }
}

TEST(Render, BypassCopiesInputAndSkipsTheEffect) {
    Rig<MonoToStereoUnit> rig(1, 2);
    ASSERT_EQ(rig.host.setValue(kAudioUnitProperty_BypassEffect, G, 0, UInt32{1}), noErr);
    Buffers io(2, 100);
    ASSERT_EQ(rig.render(io, 100), noErr);
    for (UInt32 i = 0; i < 100; ++i) {
        EXPECT_EQ(io.channel(0)[i], float(i + 1));
        EXPECT_EQ(io.channel(1)[i], float(i + 1)) << "beyond the inputs: the last input channel";
    }
    EXPECT_TRUE(rig.unit().segments.empty());
    EXPECT_EQ(rig.unit().renderCounter(), 0u);

    Buffers inPlace(2, 100, false); // output 0 is the input itself: nothing to copy
    ASSERT_EQ(rig.render(inPlace, 100), noErr);
    EXPECT_EQ(inPlace.channel(1)[99], 100.0f);

    ASSERT_EQ(rig.host.setValue(kAudioUnitProperty_BypassEffect, G, 0, UInt32{0}), noErr);
    ASSERT_EQ(rig.render(io, 100), noErr);
    EXPECT_EQ(rig.unit().renderCounter(), 1u);
    EXPECT_EQ(io.channel(1)[0], 2.0f);
}

TEST(Render, StereoBypassKeepsEachChannelsOwnInput) {
    for (bool inPlace : {false, true}) {
        Rig<> rig(2, 2); // the source fills channel c with c * 1000 + i + 1
        ASSERT_EQ(rig.host.setValue(kAudioUnitProperty_BypassEffect, G, 0, UInt32{1}), noErr);
        Buffers io(2, 64, !inPlace);
        ASSERT_EQ(rig.render(io, 64), noErr);
        for (UInt32 c = 0; c < 2; ++c)
            for (UInt32 i = 0; i < 64; ++i)
                ASSERT_EQ(io.channel(c)[i], float(c * 1000 + i + 1))
                    << "channel " << c << ", frame " << i << (inPlace ? ", in place" : "");
        EXPECT_TRUE(rig.unit().segments.empty());
    }
}

TEST(RenderNotify, SixteenSlotsFilledInOrderAndFreedByPair) {
    Rig<> rig;
    std::vector<Notes> notes(17);
    for (int i = 0; i < 16; ++i) {
        notes[i].id = i;
        ASSERT_EQ(rig.host.addRenderNotify(&Notes::proc, &notes[i]), noErr);
    }
    EXPECT_EQ(rig.host.addRenderNotify(&Notes::proc, &notes[16]), memFullErr);
    EXPECT_EQ(rig.host.removeRenderNotify(&Notes::proc, &notes[16]), noErr) << "never added";
    ASSERT_EQ(rig.host.removeRenderNotify(&Notes::proc, &notes[3]), noErr);
    notes[16].id = 16;
    ASSERT_EQ(rig.host.addRenderNotify(&Notes::proc, &notes[16]), noErr);

    Buffers io(2, 16);
    ASSERT_EQ(rig.render(io, 16), noErr);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(notes[i].calls.size(), i == 3 ? 0u : 2u) << i;
    EXPECT_TRUE(notes[3].calls.empty());
    EXPECT_EQ(notes[16].calls[0].second, kAudioUnitRenderAction_PreRender);
    EXPECT_EQ(notes[16].calls[1].second, kAudioUnitRenderAction_PostRender);
}

TEST(RenderNotify, DuplicatesAreCalledTwiceAndFlagWordsAreLocal) {
    Rig<> rig;
    Notes a, b;
    a.scribble = true;
    b.id = 1;
    ASSERT_EQ(rig.host.addRenderNotify(&Notes::proc, &a), noErr);
    ASSERT_EQ(rig.host.addRenderNotify(&Notes::proc, &a), noErr);
    ASSERT_EQ(rig.host.addRenderNotify(&Notes::proc, &b), noErr);
    Buffers io(2, 16);
    AudioUnitRenderActionFlags flags = 0x200;
    ASSERT_EQ(rig.render(io, 16, &flags), noErr);
    EXPECT_EQ(a.calls.size(), 4u);
    EXPECT_EQ(a.calls[1].second, 0x204u) << "the first callback's scribbles stay its own";
    EXPECT_EQ(b.calls,
              (std::vector<std::pair<int, AudioUnitRenderActionFlags>>{{1, 0x204}, {1, 0x208}}));
    EXPECT_EQ(flags, 0x200u);
    ASSERT_EQ(rig.host.removeRenderNotify(&Notes::proc, &a), noErr);
    ASSERT_EQ(rig.render(io, 16), noErr);
    EXPECT_EQ(a.calls.size(), 4u) << "one removal clears both slots";
    EXPECT_EQ(b.calls.size(), 4u);
}

// The render walks the slots only while some are taken: emptied and filled again, they are
// called again.
TEST(RenderNotify, CallbacksAddedAfterAllWereRemovedAreCalled) {
    Rig<> rig;
    Notes a;
    Buffers io(2, 16);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(rig.host.addRenderNotify(&Notes::proc, &a), noErr);
        ASSERT_EQ(rig.render(io, 16), noErr);
        EXPECT_EQ(a.calls.size(), 2u * (round + 1)) << round;
        ASSERT_EQ(rig.host.removeRenderNotify(&Notes::proc, &a), noErr);
        ASSERT_EQ(rig.host.removeRenderNotify(&Notes::proc, &a), noErr) << "already removed";
        ASSERT_EQ(rig.render(io, 16), noErr);
        EXPECT_EQ(a.calls.size(), 2u * (round + 1)) << round;
    }
}

template <typename T = ProbeUnit>
std::string midiRender(std::vector<std::array<UInt32, 2>> events, UInt32 frames,
                       UInt32 type = kAudioUnitType_MusicEffect) {
    Rig<T> rig(2, 2, type);
    for (auto [data1, offset] : events)
        EXPECT_EQ(rig.host.midi(0x90, data1, 100, offset), noErr);
    Buffers io(2, 512);
    EXPECT_EQ(rig.render(io, frames), noErr);
    EXPECT_EQ(rig.unit().queuedMIDIEvents(), 0u);
    UInt32 at = 0;
    for (const Segment& s : rig.unit().segments) {
        EXPECT_EQ(s.out0, io.channel(0) + at) << "segment pointers advance with the position";
        EXPECT_EQ(s.in0 == nullptr, type == kAudioUnitType_MusicDevice);
        at += s.frames;
    }
    return rig.unit().log.substr(2); // after the "PR" of Initialize
}

TEST(Midi, ProcessingIsSplitAtEventOffsets) {
    struct Case {
        const char* what;
        std::vector<std::array<UInt32, 2>> events; // {data1, offset} in arrival order
        UInt32 frames;
        const char* log;
    } cases[] = {
        {"stable order", {{1, 100}, {2, 40}, {3, 40}}, 256, "p40m2m3p60m1p156"},
        {"beyond the block", {{1, 300}}, 256, "p256m1"},
        {"at the last frame", {{1, 255}}, 256, "p255m1p1"},
        {"at the block end", {{1, 256}}, 256, "p256m1"},
        {"zero frames", {{1, 0}, {2, 9}}, 0, "m1m2"},
        {"at offset 0", {{1, 0}, {2, 0}}, 64, "m1m2p64"},
        {"none queued", {}, 64, "p64"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(midiRender(c.events, c.frames), c.log) << c.what;
    EXPECT_EQ(midiRender<AnyCountUnit>({{1, 10}}, 32, kAudioUnitType_MusicDevice), "p10m1p22");
    EXPECT_EQ(midiRender<AnyCountUnit>({}, 32, kAudioUnitType_MusicDevice), "p32");
    EXPECT_EQ(midiRender<AnyCountUnit>({}, 0, kAudioUnitType_MusicDevice), "");
}

TEST(Midi, QueueLimitsMaskingAndWhoMayReceive) {
    Rig<> effect(2, 2, kAudioUnitType_Effect);
    EXPECT_EQ(effect.host.midi(0x90, 1, 2, 3), kAudioUnitErr_InvalidProperty);

    Rig<> rig(2, 2, kAudioUnitType_MusicEffect);
    for (UInt32 i = 0; i < 513; ++i)
        ASSERT_EQ(rig.host.midi(0x1F0, 0xFF, i & 0x7F, 0), noErr);
    EXPECT_EQ(rig.unit().queuedMIDIEvents(), 512u) << "the 513th is dropped";
    Buffers io(2, 8);
    ASSERT_EQ(rig.render(io, 8), noErr);
    ASSERT_EQ(rig.unit().midiSeen.size(), 512u);
    EXPECT_EQ(rig.unit().midiSeen[0].status, 0xF0);
    EXPECT_EQ(rig.unit().midiSeen[0].data1, 0x7F);
    EXPECT_EQ(rig.unit().midiSeen[511].data2, 511 & 0x7F);

    using SysEx = OSStatus (*)(void*, const UInt8*, UInt32);
    const UInt8 msg[3] = {0xF0, 1, 0xF7};
    EXPECT_EQ(rig.host.call<SysEx>(kMusicDeviceSysExSelect, msg, UInt32{3}), noErr);
    EXPECT_EQ(rig.host.call<SysEx>(kMusicDeviceSysExSelect, nullptr, UInt32{0}), noErr);

    Host<ProbeUnit> idle(kAudioUnitType_MusicDevice);
    ASSERT_EQ(idle.midi(0x90, 1, 1, 0), noErr);
    EXPECT_EQ(idle.reset(), noErr);
    EXPECT_EQ(idle.unit().queuedMIDIEvents(), 0u) << "Reset empties the queue uninitialised too";
}

TEST(Midi, BypassDropsQueuedEventsAndInstrumentsAreNeverBypassed) {
    Rig<> rig(2, 2, kAudioUnitType_MusicEffect);
    ASSERT_EQ(rig.host.setValue(kAudioUnitProperty_BypassEffect, G, 0, UInt32{1}), noErr);
    ASSERT_EQ(rig.host.midi(0x90, 1, 1, 0), noErr);
    Buffers io(2, 8);
    ASSERT_EQ(rig.render(io, 8), noErr);
    EXPECT_TRUE(rig.unit().midiSeen.empty());
    EXPECT_EQ(rig.unit().queuedMIDIEvents(), 0u);

    Rig<AnyCountUnit> synth(0, 2, kAudioUnitType_MusicDevice);
    Buffers out(2, 8, false);
    ASSERT_EQ(synth.render(out, 8), noErr);
    EXPECT_EQ(synth.unit().segments.size(), 1u);
    EXPECT_NE(out.channel(0), nullptr);
    EXPECT_EQ(synth.unit().renderCounter(), 0u) << "instruments do not count";
}

TEST(Sidechain, PulledWhenAvailableAndNeverFailsTheRender) {
    struct Case {
        const char* what;
        bool connect;
        OSStatus status;
        bool nullBuffer;
        UInt32 returnBuffers;
        UInt32 seen;
    } cases[] = {
        {"working", true, noErr, false, 0xFFFF, 3},
        {"not connected", false, noErr, false, 0xFFFF, 0},
        {"failing", true, -5, false, 0xFFFF, 0},
        {"null buffer", true, noErr, true, 0xFFFF, 0},
        {"no buffers", true, noErr, false, 0, 0},
        {"too many buffers", true, noErr, false, 9, 8},
    };
    for (const Case& c : cases) {
        Host<SidechainUnit> host(kAudioUnitType_MusicEffect);
        Source main, side;
        side.status = c.status;
        side.nullFirstBuffer = c.nullBuffer;
        side.returnBuffers = c.returnBuffers;
        ASSERT_EQ(host.setFormat(In, 48000, 3, 1), noErr);
        ASSERT_EQ(host.setValue(kAudioUnitProperty_MaximumFramesPerSlice, G, 0, UInt32{64}), noErr);
        ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, In, 0, main.callback()),
                  noErr);
        if (c.connect) {
            ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, In, 1, side.callback()),
                      noErr);
        }
        ASSERT_EQ(host.initialize(), noErr);
        Buffers io(2, 64);
        AudioTimeStamp ts{};
        EXPECT_EQ(host.render(nullptr, &ts, 0, 64, io.list()), noErr) << c.what;
        EXPECT_EQ(host.unit().sidechainSeen, c.seen) << c.what;
        if (c.connect) {
            EXPECT_EQ(side.bus, 1u);
            EXPECT_EQ(side.buffers, 3u);
        }
        if (c.seen > 0) {
            EXPECT_EQ(host.unit().sidechainFirst, 1.0f);
        }
        EXPECT_EQ(host.unit().renderCounter(), 1u);
    }
}

TEST(Render, FlushesDenormalsInsideAndRestoresTheCallersModeOnEveryExit) {
    const unsigned original = _mm_getcsr();
    _mm_setcsr(original & ~0x8040u);
    const unsigned callers = _mm_getcsr();
    Rig<> rig;
    Buffers io(2, 32);
    ASSERT_EQ(rig.render(io, 32), noErr);
    EXPECT_EQ(rig.unit().mxcsrInProcess & 0x8040u, 0x8040u);
    EXPECT_EQ(_mm_getcsr(), callers);

    rig.source.status = -3;
    EXPECT_EQ(rig.render(io, 32), -3);
    EXPECT_EQ(_mm_getcsr(), callers);

    rig.source.status = noErr;
    rig.unit().throwInProcess = true;
    EXPECT_EQ(rig.render(io, 32), memFullErr) << "no exception crosses the C boundary";
    EXPECT_EQ(_mm_getcsr(), callers);
    _mm_setcsr(original);
}

} // namespace
} // namespace zk::test
