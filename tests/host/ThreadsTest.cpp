// A render running on its own thread while other threads do what hosts and editors do
// meanwhile: write parameters (the lock's notifications included), reset, add and remove
// render-notify callbacks and property listeners, poll values and the render status, drain the
// main queue. Run under ThreadSanitizer by scripts/test.sh; in the other builds it checks that
// every render still succeeds and counts.
#include "Harness.h"
#include "ParamListener.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#if ZK_HAVE_EFFECT
#include "TolvaLite.h"
#endif

namespace zk::test {
namespace {

constexpr AudioUnitScope G = kAudioUnitScope_Global;
constexpr UInt32 kFrames = 256;
constexpr int kBlocks = 300;

// A gain with the lock (parameter 1 at 1 forces parameter 0 to 0), whose hooks may be called
// from any thread as the base class allows.
class GainUnit : public AudioUnitBase {
public:
    GainUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : AudioUnitBase(instance, description, params(), {}, {{1, 1}, {2, 2}}) {
        setLock(1, 0);
    }
    void prepare(double, UInt32, UInt32) override {}
    void reset() override { resets.fetch_add(1, std::memory_order_relaxed); }
    void process(const float* const* in, float* const* out, UInt32 channels,
                 UInt32 frames) override {
        const float gain = values[0].load(std::memory_order_relaxed);
        for (UInt32 c = 0; c < channels; ++c)
            for (UInt32 i = 0; i < frames; ++i)
                out[c][i] = in[c][i] * gain;
    }
    std::atomic<int> resets{0};

private:
    static std::vector<ParamDef> params() {
        std::vector<ParamDef> p(2);
        p[0].name = "Gain";
        p[0].maxValue = 2.0f;
        p[1].name = "Mute";
        return p;
    }
};

OSStatus sine(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
              AudioBufferList* list) {
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
        for (UInt32 i = 0; i < frames; ++i)
            static_cast<float*>(list->mBuffers[c].mData)[i] = 0.5f * std::sin(0.03f * float(i));
    return noErr;
}

std::atomic<long> notified{0};
OSStatus countNotify(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                     AudioBufferList*) {
    notified.fetch_add(1, std::memory_order_relaxed);
    return noErr;
}
void onProperty(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {}

template <typename T> void renderWhileOtherThreadsCall(UInt32 secondParam) {
    Host<T> host(
        AudioComponentDescription{kAudioUnitType_Effect, fourCC("thrd"), fourCC("Zlvk"), 0, 0});
    ASSERT_NO_FATAL_FAILURE(prepareStereo(host, kFrames, {&sine, nullptr}));
    ParamListener heard(host.instance(), {0, 1});

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread render([&] {
        Buffers io(2, kFrames);
        AudioTimeStamp ts{};
        for (int b = 0; b < kBlocks; ++b) {
            if (host.render(nullptr, &ts, 0, kFrames, io.list()) != noErr) ++failures;
            for (UInt32 c = 0; c < 2; ++c)
                for (UInt32 i = 0; i < kFrames; ++i)
                    if (!std::isfinite(io.channel(c)[i])) ++failures;
            ts.mSampleTime += kFrames;
        }
        done = true;
    });
    std::vector<std::thread> others;
    others.emplace_back([&] { // automation, and the lock switching its partner off
        for (int k = 0; !done; ++k) {
            host.setParam(0, float(k % 7) * 0.25f);
            host.setParam(secondParam, float(k % 2));
        }
    });
    others.emplace_back([&] {
        while (!done)
            host.reset();
    });
    others.emplace_back([&] {
        int tags[3] = {};
        while (!done) {
            for (int& t : tags)
                host.addRenderNotify(&countNotify, &t);
            for (int& t : tags)
                host.removeRenderNotify(&countNotify, &t);
        }
    });
    others.emplace_back([&] {
        int tag = 0;
        while (!done) {
            host.addListener(kAudioUnitProperty_BypassEffect, &onProperty, &tag);
            host.addListener(kAudioUnitProperty_StreamFormat, &onProperty, nullptr);
            host.removeListener(kAudioUnitProperty_BypassEffect, &onProperty, &tag);
            host.removeListener(kAudioUnitProperty_StreamFormat, &onProperty);
        }
    });
    // The main thread: what an editor's timer does, and the main queue a host drains.
    while (!done) {
        RenderStatus status;
        EXPECT_EQ(host.getValue(kRenderStatusProperty, G, 0, status), noErr);
        host.param(0);
        ZKMainQueueDrain();
    }
    render.join();
    for (auto& t : others)
        t.join();
    ZKMainQueueDrain();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(host.unit().renderCounter(), UInt32{kBlocks});
    EXPECT_EQ(host.unit().listenerCount(), 0u);
}

TEST(Threads, RenderWhileOtherThreadsWriteResetAndRegister) {
    renderWhileOtherThreadsCall<GainUnit>(1);
}

#if ZK_HAVE_EFFECT
TEST(Threads, TolvaLiteRendersWhileOtherThreadsWriteResetAndRegister) {
    renderWhileOtherThreadsCall<TolvaLite>(TolvaLite::kTube);
}
#endif

} // namespace
} // namespace zk::test
