// Every shipped format against the component path, on the same input in the same run: mono and
// stereo, 48 kHz, host blocks of 64, 512 and 1024 frames, knobs at 4/3/3/4. Each iteration
// renders one block through each path, in an order that rotates, so none gains from the caches
// another warmed. Counters: nanoseconds per frame of each path, and each path over the
// component (1 means the wrapper costs what the component does). Every path is the shipped
// binary, loaded as hosts load it, so none gains from being built into this program.
#include "FormatPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kSignalFrames = 48000;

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

void formats(benchmark::State& state) {
    const auto channels = static_cast<uint32_t>(state.range(0));
    const auto block = static_cast<uint32_t>(state.range(1));
    std::vector<std::unique_ptr<zk::bench::FormatPath>> paths = zk::bench::formatPaths();
    for (auto& p : paths)
        if (!p->open(channels, block, kRate)) {
            state.SkipWithError(("cannot open the " + p->name() + " path").c_str());
            return;
        }
    const std::vector<float> signal[2] = {tone(0), tone(1)};
    std::vector<float> out[2] = {std::vector<float>(block), std::vector<float>(block)};
    std::vector<double> ns(paths.size(), 0.0);
    using Clock = std::chrono::steady_clock;
    int pos = 0;
    size_t first = 0;
    for (auto _ : state) {
        const float* in[2] = {signal[0].data() + pos, signal[1].data() + pos};
        float* dst[2] = {out[0].data(), out[1].data()};
        for (size_t k = 0; k < paths.size(); ++k) {
            const size_t i = (first + k) % paths.size();
            const auto t0 = Clock::now();
            paths[i]->render(in, dst, block);
            ns[i] += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            benchmark::DoNotOptimize(out[0].data());
            benchmark::ClobberMemory();
        }
        first = (first + 1) % paths.size();
        pos += static_cast<int>(block);
        if (pos + static_cast<int>(block) > kSignalFrames) pos = 0;
    }
    const double frames = static_cast<double>(state.iterations()) * block;
    for (size_t i = 0; i < paths.size(); ++i) {
        state.counters[paths[i]->name() + " ns/frame"] = ns[i] / frames;
        if (i > 0) state.counters[paths[i]->name() + "/component"] = ns[i] / ns[0];
    }
}

void blockSizes(benchmark::internal::Benchmark* b) {
    for (const int channels : {1, 2})
        for (const int block : {64, 512, 1024})
            b->Args({channels, block});
}
BENCHMARK(formats)->Name("TolvaLite/formats")->ArgNames({"channels", "block"})->Apply(blockSizes);

} // namespace
