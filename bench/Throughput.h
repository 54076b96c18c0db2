// The counters of the audio-path benchmarks: host frames per second, the real-time factor and
// nanoseconds per frame, from the iterations run and the frames each one renders.
#pragma once

#include <benchmark/benchmark.h>

namespace zk::bench {

inline void addThroughputCounters(benchmark::State& state, int framesPerIteration,
                                  double sampleRate) {
    const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["realtime x"] =
        benchmark::Counter(frames / sampleRate, benchmark::Counter::kIsRate);
    state.counters["ns/frame"] = benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate |
                                                                       benchmark::Counter::kInvert);
}

} // namespace zk::bench
