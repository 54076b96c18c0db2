#pragma once
// Literal model of the four-knob chain: knob mapping, input gain staging in 256-frame
// chunks, the engine, the staging undone with +1 dB, the limiter, the needle meter and the
// silencing of non-finite chunks.

#include "RefEngine.h"
#include "RefLimiter.h"

namespace zkref {

struct LiteChain {
    Engine engine;
    Limiter limiter;
    float meterPos = 0.0f, meterVel = 0.0f, meterK = 0.0f, meterC = 0.0f, meterDt = 0.0f;
    float rate = 48000.0f, preparedRate = 0.0f, ceiling = 1.0f, inputGain = 1.0f;
    float scratch[2][256] = {};
    bool inputGainPrimed = false, clearRequested = false;

    void prepare(double sampleRate);
    void clear();
    void process(const float* const* in, float* const* out, int channels, int frames, float bass,
                 float high, float surround, float tube);
    static Settings settingsFor(float bass, float high, float surround, float tube);
};

} // namespace zkref
