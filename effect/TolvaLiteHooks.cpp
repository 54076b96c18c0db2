// The effect's audio hooks: thin layers over the Lite wrapper. The knob values are read and the
// meter value written straight in the base's value store (relaxed, no listener notification:
// the editor polls).
#include "TolvaLite.h"

#include "Parameters.h"

#include <atomic>

// [main-thread & while no render runs] Full set-up on a new rate; the same rate only defers a
// clear to the audio thread. maxFrames and channels do not matter: the wrapper works in its own
// 256-frame chunks with at most two channels.
void TolvaLite::prepare(double sampleRate, UInt32, UInt32) {
    dsp.prepare(sampleRate);
}

// [any-thread] The clear itself happens at the start of the next process.
void TolvaLite::reset() {
    dsp.requestClear();
    values[kTubeMeter].store(zk::plugin::kMeterRest, std::memory_order_relaxed);
}

// [render-thread]
void TolvaLite::process(const float* const* in, float* const* out, UInt32 channels, UInt32 frames) {
    const float bass = values[kBass].load(std::memory_order_relaxed);
    const float high = values[kHigh].load(std::memory_order_relaxed);
    const float surround = values[kSurround].load(std::memory_order_relaxed);
    const float tube = values[kTube].load(std::memory_order_relaxed);
    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), bass, high, surround,
                tube);
    values[kTubeMeter].store(dsp.meterDb(), std::memory_order_relaxed);
}

// [any-thread] Only the limiter's look-ahead; the engine's resampler delay is not counted.
double TolvaLite::latencySeconds() const {
    return dsp.latencySeconds();
}
