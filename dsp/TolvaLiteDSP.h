#pragma once
// The four-knob Lite edition around the harmonics engine: knob mapping, input gain staging,
// 256-frame chunks, the output limiter, a needle meter, and silencing of non-finite chunks.

#include "dsp/TolvaDSP.h"
#include "dsp/TolvaLiteLimiter.h"
#include "dsp/TolvaParams.h"

#include <array>
#include <atomic>

namespace zk {

class TolvaLiteDSP {
public:
    static constexpr int kChunk = 256;
    static constexpr int kMaxChannels = 2;
    static constexpr float kCeiling = 0.96605086f; // -0.3 dB full scale

    // Full set-up for a rate, or only a deferred clear when the rate is the prepared one.
    // Allocates; never call while process runs.
    void prepare(double sampleRate);
    // Asks the audio thread to clear all signal state before its next block. Any thread.
    void requestClear() noexcept { clearRequested.store(true); }
    // Clears engine, limiter and meter signal state; keeps designs and coefficients.
    void clearState() noexcept;

    // One host block of up to two channels (more are ignored). Audio thread, no allocation.
    void process(const float* const* in, float* const* out, int channels, int frames, float bass,
                 float high, float surround, float tube) noexcept;

    // The engine settings for the four knob values (every other field fixed).
    static TolvaParams paramsFor(float bass, float high, float surround, float tube) noexcept;
    // The look-ahead delay that the plug-in reports, in seconds.
    double latencySeconds() const noexcept {
        return static_cast<double>(limiter.latencySamples) / static_cast<double>(currentRate);
    }
    // Meter reading in dB for the meter parameter: -20 .. -0.5, -20 when the needle is not a
    // number.
    float meterDb() const noexcept;

    TolvaDSP engine;              // harmonics engine
    TolvaLiteLimiter limiter;     // output limiter
    float meterPos = 0.0f;        // needle position
    float meterVel = 0.0f;        // needle velocity
    float meterK = 0.0f;          // needle spring constant
    float meterC = 0.0f;          // needle damping constant
    float meterDt = 0.0f;         // needle time step, s
    float currentRate = 48000.0f; // rate in use, Hz
    float preparedRate = 0.0f;    // rate of the last full prepare; 0 = never, or cut short
    float ceiling = 1.0f;         // limiter ceiling
    float inputGain = 1.0f;       // current engine input gain, linear
    std::array<std::array<float, kChunk>, kMaxChannels> scratch{}; // gain-staged engine input
    bool inputGainPrimed = false;            // inputGain has taken its target once
    std::atomic<bool> clearRequested{false}; // a clear is pending for the audio thread

private:
    friend struct TolvaLiteDSPTestSeam;

    // Runs the engine's and the limiter's plain reference paths instead of their vector paths:
    // a test switch, set through the seam only while no process runs.
    bool useReferencePath = false;

    // The input gain and the needle's gain for the last bass and tube settings: set-up that
    // every call would repeat while the knobs stay. NaN until the first call.
    struct Staging {
        float bass = __builtin_nanf("");
        float tube = __builtin_nanf("");
        float inputGain = 1.0f; // engine input gain target, linear
        float meterGain = 1.0f; // needle gain
    } staging;

    float processChunk(const float* const* in, float* const* out, int nch, int f0, int n, float gIn,
                       float gM, const TolvaParams& p) noexcept;
};

} // namespace zk
