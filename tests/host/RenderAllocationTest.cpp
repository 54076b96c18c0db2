// The render path allocates nothing and takes no lock: every operator new and mutex lock on
// this thread is counted while a quiet unit (whose own process allocates nothing) renders
// through every branch.
#include "AllocationTrap.h"
#include "Harness.h"
#include "ParamListener.h"

namespace zk::test {
namespace {

// Two parameters and the lock: parameter 1 at 1 forces parameter 0 to 0.
class QuietUnit : public AudioUnitBase {
public:
    // The {-1, -1} pair accepts any channel count as long as input and output agree, so the stereo
    // buffers used below fit.
    QuietUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : AudioUnitBase(instance, description, {ParamDef{}, ParamDef{}}, {}, {{-1, -1}}) {
        // Input element 1 is the side chain; with it the render has a second source to pull, and
        // that pull is counted too.
        hasSidechain = true;
        setLock(1, 0);
    }
    void prepare(double, UInt32, UInt32) override {}
    void reset() override {}
    void process(const float* const* in, float* const* out, UInt32 channels,
                 UInt32 frames) override {
        // Each output channel reads the input channel of the same index, one sample at a time, so
        // the result is the same when in and out share memory.
        for (UInt32 c = 0; c < channels; ++c)
            for (UInt32 i = 0; i < frames; ++i)
                out[c][i] = in[c][i] * 0.5f;
    }
    void handleMIDI(const MIDIEvent&) override {}
};

OSStatus fill(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
              AudioBufferList* list) {
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
        for (UInt32 i = 0; i < frames; ++i)
            static_cast<float*>(list->mBuffers[c].mData)[i] = 1e-39f; // denormal on purpose
    return noErr;
}
OSStatus noteRender(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                    AudioBufferList*) {
    return noErr;
}

// All setup happens before the watch starts, because creating, configuring and initialising a unit
// may allocate. From then on the MIDI calls, the renders and the direct property write are all
// counted.
TEST(RenderAllocation, NoBranchOfTheRenderAllocates) {
    Host<QuietUnit> host(kAudioUnitType_MusicEffect);
    const AURenderCallbackStruct cb{&fill, nullptr};
    ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, cb),
              noErr);
    ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 1, cb),
              noErr);
    ASSERT_EQ(host.addRenderNotify(&noteRender, nullptr), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    // The first set brings its own memory; the second passes null output pointers, so the unit
    // must supply the memory. Together they cover both output paths.
    Buffers given(2, 4096), inPlace(2, 4096, false);
    AudioTimeStamp ts{};

    const trap::Watch watch;
    for (int round = 0; round < 3; ++round) {
        // Offsets arrive unsorted and some lie past the 4096-frame block: e = 111 gives 4107, e =
        // 136 wraps to 32. The 300 events stay under the queue's limit of 512.
        for (UInt32 e = 0; e < 300; ++e)
            host.midi(0x90, e, 1, (e * 37) % 5000);
        EXPECT_EQ(host.render(nullptr, &ts, 0, 4096, given.list()), noErr);
        // The first render has emptied the queue, so this one runs without events and at a length
        // below the maximum.
        EXPECT_EQ(host.render(nullptr, &ts, 0, 333, inPlace.list()), noErr);
        // The loop counter doubles as the bypass value for the next round: rounds 0 and 1 process,
        // and round 2 runs bypassed because round 1 wrote 1.
        host.unit().setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &round,
                                sizeof round);
    }
    EXPECT_EQ(watch.counts().allocations, 0);
    EXPECT_EQ(watch.counts().locks, 0);
}

// Automation written from the render thread, as a host does between blocks: every block the
// lock forces its partner to zero, and the change is announced to the main thread.
struct Automation {
    Host<QuietUnit>* host = nullptr;
    int blocks = 0;
    static OSStatus preRender(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                              UInt32, UInt32, AudioBufferList*) {
        // The callback runs before and after each render; acting only on the first keeps the count
        // at one per block.
        if ((*flags & kAudioUnitRenderAction_PreRender) == 0) return noErr;
        auto& a = *static_cast<Automation*>(self);
        ++a.blocks;
        // This must come first: parameter 1 is still 1 from the previous block and would hold
        // parameter 0 at zero, leaving the later lock nothing to change.
        a.host->setParam(1, 0.0f); // release the lock
        a.host->setParam(0, 1.0f);
        // Zeroed scope and element mean the global scope, element 0.
        AudioUnitParameterEvent lock{};
        lock.parameter = 1;
        lock.eventType = kParameterEvent_Immediate;
        lock.eventValues.immediate.value = 1.0f;
        using Schedule = OSStatus (*)(void*, const AudioUnitParameterEvent*, UInt32);
        return a.host->call<Schedule>(kAudioUnitScheduleParametersSelect, &lock, UInt32{1});
    }
};

TEST(RenderAllocation, ParameterWritesOnTheRenderThreadNeitherAllocateNorLock) {
    Host<QuietUnit> host(kAudioUnitType_Effect);
    ParamListener heard(host.instance(), {0});
    const AURenderCallbackStruct cb{&fill, nullptr};
    ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, cb),
              noErr);
    Automation automation{&host};
    ASSERT_EQ(host.addRenderNotify(&Automation::preRender, &automation), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    Buffers io(2, 512);
    AudioTimeStamp ts{};

    {
        // The inner block ends the watch before the main queue is drained, so work done for
        // listeners is not counted.
        const trap::Watch watch;
        for (int block = 0; block < 8; ++block)
            ASSERT_EQ(host.render(nullptr, &ts, 0, 512, io.list()), noErr);
        EXPECT_EQ(watch.counts().allocations, 0);
        EXPECT_EQ(watch.counts().locks, 0);
    }
    EXPECT_EQ(automation.blocks, 8);
    EXPECT_EQ(host.param(0), 0.0f) << "the lock forced it";
    EXPECT_TRUE(heard.ids.empty()) << "announced on the main thread only";
    ZKMainQueueDrain();
    EXPECT_FALSE(heard.ids.empty());
    for (AudioUnitParameterID id : heard.ids)
        EXPECT_EQ(id, 0u);
}

} // namespace
} // namespace zk::test
