// The harmonics engine alone: stereo and mono, 48 kHz, blocks of 256 (the wrapper's chunk),
// all knobs at maximum, hiss-and-hum layer on. The product path in the lanes prepare picks,
// then in each lane width by name (TolvaDSP/process/stereo/sse2, .../avx2, .../avx512, and
// TolvaDSP/process/mono/...; a width the processor lacks is skipped), and the plain reference
// path. Counters: host frames per second and the real-time factor.

#include "dsp/TestSeams.h"
#include "dsp/TolvaDSP.h"

#include "Throughput.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;

zk::TolvaParams allKnobsUp() {
    zk::TolvaParams p;
    p.bass = 6.0f;
    p.high = 6.0f;
    p.width = 5.0f;
    p.tube = 8.0f;
    return p;
}

// One second of a two-tone stereo signal with a little noise, around -12 dBFS.
std::vector<float> testSignal(int channel) {
    std::vector<float> s(static_cast<size_t>(kRate));
    uint32_t r = 12345u + static_cast<uint32_t>(channel);
    for (size_t i = 0; i < s.size(); ++i) {
        r = r * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / kRate;
        s[i] = static_cast<float>(0.2 * std::sin(2.0 * std::numbers::pi * 110.0 * t) +
                                  0.05 * std::sin(2.0 * std::numbers::pi * (3000.0 + channel) * t) +
                                  0.01 * static_cast<int32_t>(r) * 0x1p-31);
    }
    return s;
}

enum class Path { product, lanes, reference };

// `lanes` is used by Path::lanes only.
void engineBench(benchmark::State& state, Path path, int channels, zk::SimdLanes lanes) {
    zk::TolvaDSP e;
    e.prepare(kRate);
    if (path == Path::lanes && !zk::TolvaDSPTestSeam::setLanes(e, lanes)) {
        state.SkipWithError("this processor lacks these lanes");
        return;
    }
    const zk::TolvaParams p = allKnobsUp();
    const std::vector<float> in[2] = {testSignal(0), testSignal(1)};
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    size_t pos = 0;
    for (auto _ : state) {
        const float* src[2] = {in[0].data() + pos, in[1].data() + pos};
        float* dst[2] = {out[0].data(), out[1].data()};
        if (path == Path::reference)
            zk::TolvaDSPTestSeam::processReference(e, src, dst, channels, kBlock, p);
        else
            e.process(src, dst, channels, kBlock, p);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
        pos += kBlock;
        if (pos + kBlock > in[0].size()) pos = 0;
    }
    zk::bench::addThroughputCounters(state, kBlock, kRate);
}

const bool kRegistered = [] {
    const zk::SimdLanes any = zk::SimdLanes::sse2;
    benchmark::RegisterBenchmark("TolvaDSP/process/2", engineBench, Path::product, 2, any);
    benchmark::RegisterBenchmark("TolvaDSP/process/1", engineBench, Path::product, 1, any);
    for (zk::SimdLanes lanes : zk::kAllSimdLanes) {
        benchmark::RegisterBenchmark(
            (std::string("TolvaDSP/process/stereo/") + zk::simdLanesName(lanes)).c_str(),
            engineBench, Path::lanes, 2, lanes);
        benchmark::RegisterBenchmark(
            (std::string("TolvaDSP/process/mono/") + zk::simdLanesName(lanes)).c_str(), engineBench,
            Path::lanes, 1, lanes);
    }
    benchmark::RegisterBenchmark("TolvaDSP/processReference/2", engineBench, Path::reference, 2,
                                 any);
    benchmark::RegisterBenchmark("TolvaDSP/processReference/1", engineBench, Path::reference, 1,
                                 any);
    return true;
}();

} // namespace
