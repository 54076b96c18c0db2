// The Lite wrapper at host blocks of 64, 512 and 1024 frames in one run: what small blocks cost
// beside large ones. Mono and stereo, 48 kHz, knobs at 4/3/3/4, in the lanes prepare picks and
// in each lane width by name (TolvaLiteDSP/blocks/mono/avx2, ...; a width the processor lacks
// is skipped). Each size has its own instance; every iteration renders the same 1024 frames
// through each, in an order that rotates, so that a busy machine slows all sizes alike.
// Counters: nanoseconds per frame at each size, and 64 and 1024 over 512.

#include "dsp/TestSeams.h"
#include "dsp/TolvaLiteDSP.h"

#include "tests/dsp/TolvaLiteTestSignal.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kSignalFrames = 48000;
constexpr int kSpan = 1024; // frames per size and iteration
constexpr std::array<int, 3> kBlocks = {64, 512, 1024};

void liteBlocks(benchmark::State& state, int channels, bool named, zk::SimdLanes lanes) {
    std::array<std::unique_ptr<zk::TolvaLiteDSP>, kBlocks.size()> dsp;
    for (auto& d : dsp) {
        d = std::make_unique<zk::TolvaLiteDSP>();
        d->prepare(kRate);
        if (named && !zk::TolvaLiteDSPTestSeam::setLanes(*d, lanes)) {
            state.SkipWithError("this processor lacks these lanes");
            return;
        }
    }
    const zk::test::StereoSignal sig = zk::test::musicLike(kSignalFrames, kRate, 0.5f);
    std::vector<float> out[2] = {std::vector<float>(kSpan), std::vector<float>(kSpan)};
    std::array<double, kBlocks.size()> ns{};
    using Clock = std::chrono::steady_clock;
    int pos = 0;
    size_t first = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < kBlocks.size(); ++k) {
            const size_t i = (first + k) % kBlocks.size();
            const auto t0 = Clock::now();
            for (int f0 = 0; f0 < kSpan; f0 += kBlocks[i]) {
                const float* in[2] = {sig.left.data() + pos + f0, sig.right.data() + pos + f0};
                float* dst[2] = {out[0].data() + f0, out[1].data() + f0};
                dsp[i]->process(in, dst, channels, kBlocks[i], 4, 3, 3, 4);
            }
            ns[i] += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            benchmark::DoNotOptimize(out[0].data());
            benchmark::ClobberMemory();
        }
        first = (first + 1) % kBlocks.size();
        pos += kSpan;
        if (pos + kSpan > kSignalFrames) pos = 0;
    }
    const double frames = static_cast<double>(state.iterations()) * kSpan;
    for (size_t i = 0; i < kBlocks.size(); ++i)
        state.counters[std::to_string(kBlocks[i]) + " ns/frame"] = ns[i] / frames;
    state.counters["64/512"] = ns[0] / ns[1];
    state.counters["1024/512"] = ns[2] / ns[1];
}

const bool kRegistered = [] {
    for (int channels : {1, 2}) {
        const std::string layout = channels == 2 ? "stereo" : "mono";
        benchmark::RegisterBenchmark(("TolvaLiteDSP/blocks/" + layout).c_str(), liteBlocks,
                                     channels, false, zk::SimdLanes::sse2);
        for (zk::SimdLanes lanes : zk::kAllSimdLanes)
            benchmark::RegisterBenchmark(
                ("TolvaLiteDSP/blocks/" + layout + "/" + zk::simdLanesName(lanes)).c_str(),
                liteBlocks, channels, true, lanes);
    }
    return true;
}();

} // namespace
