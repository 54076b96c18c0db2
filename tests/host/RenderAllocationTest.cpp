// The render path allocates nothing: every operator new on this thread is counted while a
// quiet unit (whose own process allocates nothing) renders through every branch.
#include "Harness.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

} // namespace

namespace {

void* countedAlloc(std::size_t size) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

// Every unaligned form is replaced together, so each allocation meets its own deallocation.
void* operator new(std::size_t size) {
    if (void* p = countedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAlloc(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace zk::test {
namespace {

class QuietUnit : public AudioUnitBase {
public:
    QuietUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : AudioUnitBase(instance, description, {ParamDef{}}, {}, {{-1, -1}}) {
        hasSidechain = true;
    }
    void prepare(double, UInt32, UInt32) override {}
    void reset() override {}
    void process(const float* const* in, float* const* out, UInt32 channels,
                 UInt32 frames) override {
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

TEST(RenderAllocation, NoBranchOfTheRenderAllocates) {
    Host<QuietUnit> host(kAudioUnitType_MusicEffect);
    const AURenderCallbackStruct cb{&fill, nullptr};
    ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, cb),
              noErr);
    ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 1, cb),
              noErr);
    ASSERT_EQ(host.addRenderNotify(&noteRender, nullptr), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    Buffers given(2, 4096), inPlace(2, 4096, false);
    AudioTimeStamp ts{};

    counting = true;
    for (int round = 0; round < 3; ++round) {
        for (UInt32 e = 0; e < 300; ++e)
            host.midi(0x90, e, 1, (e * 37) % 5000);
        EXPECT_EQ(host.render(nullptr, &ts, 0, 4096, given.list()), noErr);
        EXPECT_EQ(host.render(nullptr, &ts, 0, 333, inPlace.list()), noErr);
        host.unit().setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &round,
                                sizeof round);
    }
    counting = false;
    EXPECT_EQ(allocations, 0);
}

} // namespace
} // namespace zk::test
