// The LV2 path against the component path on the same input in the same run: stereo, 48 kHz,
// 512-frame host blocks, knobs at 4/3/3/4. Each iteration renders one block through the LV2
// descriptor (run) and one through the component bundle opened by the host runtime
// (AudioUnitRender), in alternating order. Counters: nanoseconds per block of each path and
// their ratio (LV2 / component; 1 means the wrapper costs nothing). Both are the shipped
// binaries, loaded as hosts load them, so neither gains from being built into this program.
#include "FloatFormat.h"
#include "Ports.h"

#include <zkplatform/AudioUnitHost.h>

#include <benchmark/benchmark.h>
#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;
constexpr int kSignalFrames = 48000;

// A steady bass tone, 55 Hz on channel 0 and 75 Hz on channel 1, plus a 2637 Hz burst restarted
// every 0.25 s. The burst decays from 0.1 to 0.1 * exp(-2), about 0.014, before the next one. The
// sum stays within 0.4, below full scale.
std::vector<float> tone(int channel) {
    std::vector<float> s(kSignalFrames);
    for (int n = 0; n < kSignalFrames; ++n) {
        const double t = n / kRate;
        s[static_cast<size_t>(n)] = static_cast<float>(
            0.3 * std::sin(2.0 * std::numbers::pi * (55.0 + 20.0 * channel) * t) +
            0.1 * std::sin(2.0 * std::numbers::pi * 2637.0 * t) *
                std::exp(-8.0 * std::fmod(t, 0.25)));
    }
    return s;
}

// Owns the bundle and the instance opened from it. The object must stay at its address after open,
// because the render callback is registered with its this pointer.
struct ComponentPath {
    ZKBundleRef bundle = nullptr;
    AudioComponentInstance unit = nullptr;
    // Input of the block being rendered, borrowed from the caller; render sets it before the unit
    // pulls its input.
    const float* pending[2]{};

    // Input callback: AudioUnitRender calls back into it, and it copies the pending block into the
    // unit's buffers. There are only two pending channels, which is why open sets a two-channel
    // format.
    static OSStatus supply(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                           UInt32 frames, AudioBufferList* io) {
        auto* self = static_cast<ComponentPath*>(refCon);
        AudioBuffer* b = io->mBuffers;
        for (UInt32 c = 0; c < io->mNumberBuffers; ++c)
            std::memcpy(b[c].mData, self->pending[c], frames * sizeof(float));
        return noErr;
    }

    // On failure whatever was opened stays in the members, and the destructor releases it.
    bool open() {
        if (ZKBundleOpen(ZK_BUNDLE_DIR, &bundle) != noErr) return false;
        if (AudioComponentInstanceNew(bundle, &unit) != noErr) return false;
        const AudioStreamBasicDescription f = zk::floatFormat(kRate, 2);
        const UInt32 frames = kBlock;
        const AURenderCallbackStruct source{&supply, this};
        // Formats, slice limit and callback are set before AudioUnitInitialize, which prepares the
        // unit for them. The chain stops at the first failure, and ok then holds back the
        // remaining calls.
        bool ok =
            AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                 &f, sizeof f) == noErr &&
            AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                 &f, sizeof f) == noErr &&
            AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                 kAudioUnitScope_Global, 0, &frames, sizeof frames) == noErr &&
            AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                                 0, &source, sizeof source) == noErr;
        // Must equal the first four LV2 control values, or the two paths would render different
        // work.
        const float knobs[4] = {4, 3, 3, 4};
        for (UInt32 id = 0; id < 4; ++id)
            ok = ok &&
                 AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, knobs[id], 0) == noErr;
        return ok && AudioUnitInitialize(unit) == noErr;
    }
    void render(const float* const* in, float* const* out, Float64 sampleTime) {
        pending[0] = in[0];
        pending[1] = in[1];
        // AudioBufferList declares room for a single buffer. The extra member right behind it
        // provides the storage for b[1].
        struct {
            AudioBufferList list;
            AudioBuffer extra;
        } buffers{};
        buffers.list.mNumberBuffers = 2;
        AudioBuffer* b = buffers.list.mBuffers;
        // One channel per buffer, 512 * 4 = 2048 bytes each.
        b[0] = {1, kBlock * 4, out[0]};
        b[1] = {1, kBlock * 4, out[1]};
        AudioTimeStamp stamp{};
        stamp.mSampleTime = sampleTime;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(unit, &flags, &stamp, 0, kBlock, &buffers.list);
    }
    // The instance goes before its bundle, since its code lives in that bundle.
    ~ComponentPath() {
        if (unit != nullptr) {
            AudioUnitUninitialize(unit);
            AudioComponentInstanceDispose(unit);
        }
        if (bundle != nullptr) ZKBundleClose(bundle);
    }
};

void lv2VersusComponent(benchmark::State& state) {
    const std::vector<float> signal[2] = {tone(0), tone(1)};
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};

    ComponentPath component;
    if (!component.open()) {
        state.SkipWithError("cannot open the component bundle");
        return;
    }
    // RTLD_NOW resolves all symbols at load time, so no lazy binding falls into the timed runs.
    void* lv2Binary = dlopen(ZK_LV2_DIR "/tolvalite.so", RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        lv2Binary != nullptr
            ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(lv2Binary, "lv2_descriptor"))
            : nullptr;
    // Covers both failures: a binary that did not load and one without the entry symbol.
    if (entry == nullptr) {
        state.SkipWithError("cannot load the LV2 plug-in binary");
        return;
    }
    // Descriptor index 1 belongs with kLayouts[1] below; change them together.
    const LV2_Descriptor* d = entry(1);
    const LV2_Feature* none[] = {nullptr};
    LV2_Handle lv2 = d->instantiate(d, kRate, "", none);
    float controls[zk::lv2::kFirstAudioPort] = {4, 3, 3, 4, 0, 0, 1};
    // Control ports are connected once and keep pointing into this array, so it has to outlive the
    // instance.
    for (uint32_t p = 0; p < zk::lv2::kFirstAudioPort; ++p)
        d->connect_port(lv2, p, &controls[p]);
    d->activate(lv2);
    const zk::lv2::Layout& layout = zk::lv2::kLayouts[1];

    using Clock = std::chrono::steady_clock;
    // The benchmark's own time covers both paths together, so each path keeps its own sum.
    double lv2Ns = 0.0, componentNs = 0.0;
    int pos = 0;
    bool lv2First = true;
    for (auto _ : state) {
        const float* in[2] = {signal[0].data() + pos, signal[1].data() + pos};
        float* dst[2] = {out[0].data(), out[1].data()};
        const auto runLv2 = [&] {
            for (uint32_t c = 0; c < 2; ++c) {
                // The input position moves with every block, so the audio ports are reconnected
                // each time, before the clock starts.
                d->connect_port(lv2, layout.audioIn(c), const_cast<float*>(in[c]));
                d->connect_port(lv2, layout.audioOut(c), dst[c]);
            }
            const auto t0 = Clock::now();
            d->run(lv2, kBlock);
            lv2Ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        };
        const auto runComponent = [&] {
            const auto t0 = Clock::now();
            component.render(in, dst, pos);
            componentNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        };
        // Whichever path runs first meets a colder cache for this input block. Alternating spreads
        // that cost over both.
        if (lv2First) {
            runLv2();
            runComponent();
        } else {
            runComponent();
            runLv2();
        }
        lv2First = !lv2First;
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
        pos += kBlock;
        if (pos + static_cast<int>(kBlock) > kSignalFrames) pos = 0;
    }
    // The reverse of the setup; the binary is unloaded last because deactivate and cleanup are
    // code inside it.
    d->deactivate(lv2);
    d->cleanup(lv2);
    dlclose(lv2Binary);
    const auto blocks = static_cast<double>(state.iterations());
    state.counters["lv2 ns/block"] = lv2Ns / blocks;
    state.counters["component ns/block"] = componentNs / blocks;
    // For example, 30300 ns against 30000 ns gives 1.01, one percent more for LV2.
    state.counters["lv2/component"] = lv2Ns / componentNs;
}
BENCHMARK(lv2VersusComponent)->Name("TolvaLite/LV2 vs component/stereo 512");

} // namespace
