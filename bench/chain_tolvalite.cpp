// The whole chain (the effect's process over the Lite wrapper) and its building blocks alone:
// limiter and half-band resampler. Stereo and mono, 48 kHz, host blocks of 512, all knobs at
// maximum. The wrapper runs in the lanes prepare picks, in each lane width by name
// (TolvaLiteDSP/process/stereo/sse2, .../avx2, .../avx512, and .../mono/...; a width the
// processor lacks is skipped), and on the plain reference paths of engine and limiter.
// Counters: host frames per second, the real-time factor and nanoseconds per frame.

#include "dsp/HalfBandOversampler.h"
#include "dsp/TestSeams.h"
#include "dsp/TolvaLiteDSP.h"
#include "dsp/TolvaLiteLimiter.h"
#if defined(ZK_HAVE_EFFECT)
#include "TolvaLite.h"
#endif

#include "Throughput.h"
#include "tests/dsp/TolvaLiteTestSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kSignalFrames = 48000;

void addCounters(benchmark::State& state) {
    zk::bench::addThroughputCounters(state, kBlock, kRate);
}

// Walks the test signal block by block, wrapping at its end.
struct BlockSource {
    zk::test::StereoSignal sig = zk::test::musicLike(kSignalFrames, kRate, 0.5f);
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    int pos = 0;
    const float* in[2]{};
    float* dst[2]{};
    void next() {
        in[0] = sig.left.data() + pos;
        in[1] = sig.right.data() + pos;
        dst[0] = out[0].data();
        dst[1] = out[1].data();
        pos += kBlock;
        if (pos + kBlock > kSignalFrames) pos = 0;
    }
};

enum class Path { product, lanes, reference };

void liteDspProcess(benchmark::State& state, Path path, int channels, zk::SimdLanes lanes) {
    auto dsp = std::make_unique<zk::TolvaLiteDSP>();
    dsp->prepare(kRate);
    if (path == Path::lanes && !zk::TolvaLiteDSPTestSeam::setLanes(*dsp, lanes)) {
        state.SkipWithError("this processor lacks these lanes");
        return;
    }
    if (path == Path::reference) zk::TolvaLiteDSPTestSeam::useReferencePath(*dsp, true);
    BlockSource src;
    for (auto _ : state) {
        src.next();
        dsp->process(src.in, src.dst, channels, kBlock, 6, 6, 5, 8);
        benchmark::DoNotOptimize(src.out[0].data());
        benchmark::ClobberMemory();
    }
    addCounters(state);
}

const bool kRegistered = [] {
    for (int channels : {2, 1}) {
        const std::string layout = channels == 2 ? "stereo" : "mono";
        benchmark::RegisterBenchmark(("TolvaLiteDSP/process/" + layout).c_str(), liteDspProcess,
                                     Path::product, channels, zk::SimdLanes::sse2);
        for (zk::SimdLanes lanes : zk::kAllSimdLanes)
            benchmark::RegisterBenchmark(
                ("TolvaLiteDSP/process/" + layout + "/" + zk::simdLanesName(lanes)).c_str(),
                liteDspProcess, Path::lanes, channels, lanes);
        benchmark::RegisterBenchmark(("TolvaLiteDSP/processReference/" + layout).c_str(),
                                     liteDspProcess, Path::reference, channels,
                                     zk::SimdLanes::sse2);
    }
    return true;
}();

#if defined(ZK_HAVE_EFFECT)
void effectProcess(benchmark::State& state, int channels) {
    static int handleTag = 0;
    const AudioComponentDescription desc{kAudioUnitType_Effect, 0, 0, 0, 0};
    auto fx =
        std::make_unique<TolvaLite>(reinterpret_cast<AudioComponentInstance>(&handleTag), desc);
    const float knobs[4] = {6, 6, 5, 8};
    for (UInt32 id = 0; id < 4; ++id)
        fx->setParameter(id, kAudioUnitScope_Global, 0, knobs[id], 0);
    fx->prepare(kRate, 4096, static_cast<UInt32>(channels));
    fx->reset();
    BlockSource src;
    for (auto _ : state) {
        src.next();
        fx->process(src.in, src.dst, static_cast<UInt32>(channels), kBlock);
        benchmark::DoNotOptimize(src.out[0].data());
        benchmark::ClobberMemory();
    }
    addCounters(state);
}
// Mono beside stereo in one run: a mono track should cost well under a stereo one.
BENCHMARK_CAPTURE(effectProcess, stereo, 2)->Name("TolvaLite/process/stereo");
BENCHMARK_CAPTURE(effectProcess, mono, 1)->Name("TolvaLite/process/mono");
#endif

enum class LimiterPath { Reference, Tick, Block };

template <LimiterPath kPath> void limiterBench(benchmark::State& state) {
    zk::TolvaLiteLimiter lim;
    lim.prepare(kRate, 0.005f, 0.03f, 0.2f);
    // Loud enough that the gain machinery works all the time.
    BlockSource src;
    for (float& v : src.sig.left)
        v *= 6.0f;
    for (float& v : src.sig.right)
        v *= 6.0f;
    for (auto _ : state) {
        src.next();
        std::copy(src.in[0], src.in[0] + kBlock, src.dst[0]);
        std::copy(src.in[1], src.in[1] + kBlock, src.dst[1]);
        if constexpr (kPath == LimiterPath::Block) {
            lim.processBlock(src.dst, 2, kBlock, zk::TolvaLiteDSP::kCeiling);
        } else {
            for (int k = 0; k < kBlock; ++k) {
                float frame[2] = {src.dst[0][k], src.dst[1][k]};
                if constexpr (kPath == LimiterPath::Tick)
                    zk::TolvaLiteLimiterTestSeam::tick(lim, frame, 2, zk::TolvaLiteDSP::kCeiling);
                else
                    zk::TolvaLiteLimiterTestSeam::tickReference(lim, frame, 2,
                                                                zk::TolvaLiteDSP::kCeiling);
                src.dst[0][k] = frame[0];
                src.dst[1][k] = frame[1];
            }
        }
        benchmark::DoNotOptimize(src.out[0].data());
        benchmark::ClobberMemory();
    }
    addCounters(state);
}
BENCHMARK_TEMPLATE(limiterBench, LimiterPath::Block)->Name("TolvaLiteLimiter/processBlock/stereo");
BENCHMARK_TEMPLATE(limiterBench, LimiterPath::Tick)->Name("TolvaLiteLimiter/tick/stereo");
BENCHMARK_TEMPLATE(limiterBench, LimiterPath::Reference)
    ->Name("TolvaLiteLimiter/tickReference/stereo");

void oversamplerRoundTrip(benchmark::State& state) {
    zk::HalfBandOversampler os[2];
    BlockSource src;
    for (auto _ : state) {
        src.next();
        for (int k = 0; k < kBlock; ++k) {
            for (int c = 0; c < 2; ++c) {
                float a = 0.0f, b = 0.0f;
                os[c].upsample(src.in[c][k], a, b);
                src.dst[c][k] = os[c].downsample(a, b);
            }
        }
        benchmark::DoNotOptimize(src.out[0].data());
        benchmark::ClobberMemory();
    }
    addCounters(state);
}
BENCHMARK(oversamplerRoundTrip)->Name("HalfBandOversampler/up+down/stereo");

} // namespace
