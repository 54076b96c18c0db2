/*
 * Holds the whole state of the model in one struct, so that preparation, design and processing can
 * live in separate sources and share it. prepare() sizes the delay and sets the rate-dependent
 * values, and must run before process(), which calls design() itself when settings move.
 * Two-element arrays are indexed by channel.
 */
#pragma once
// Literal scalar model of the harmonics engine at twice the host rate: preparation, the
// parameter-dependent designs and the audio path, one operation per written formula.

#include "RefBiquad.h"
#include "RefOversampler.h"

#include <cstdint>
#include <vector>

namespace zkref {

// Values may lie outside their useful range, because process() and design() limit the numeric ones
// where they use them; the flags count as on from 0.5.
struct Settings {
    float bass = 0.0f;
    int32_t bassMode = 1;
    float sensitivity = 6.0f;
    float highTune = 4.2f;
    float highColor = 0.0f;
    float high = 0.0f;
    float enabled = 1.0f;
    float widthOn = 1.0f;
    float width = 0.0f;
    float tube = 0.0f;
    float autoGain = 1.0f;
    float outputGain = 0.0f;
    float mix = 100.0f;
    float midFreq = 400.0f;
    float midGain = 0.0f;
    float analogNoise = 1.0f;
};

struct Engine {
    float sampleRate = 48000.0f;
    float osRate = 96000.0f;
    float controlCoeff = 0.1f;
    Resampler rs[2];
    float dcX1[2] = {0.0f, 0.0f}, dcY1[2] = {0.0f, 0.0f}, dcR[2] = {0.9995f, 0.9995f};
    Section midEq[2], bassFilter[2], highFilter[2], airShelf[2];
    Section subsonic1[2], subsonic2[2], topCut[2];
    float bassGain = 4.51f, highGain = 0.0f;
    Section noiseLowPass[2], noiseHighPass[2];
    // Nonzero and different, so the channels get unrelated noise. clear() leaves these running.
    uint32_t noiseState[2] = {0x9e3779b9u, 0x7f4a7c15u};
    double humPhase = 0.0, humStep = 0.0;
    float analogAmount = 0.0f;
    Section sideHighPass, sideLowPass;
    Section dryShelf[2], dryHighPass[2], wetShelf[2], wetHighPass[2];
    float loudCoeff = 0.0f, levelRelease = 0.0f, dryLevel = 0.0f, loudnessDelta = 0.0f;
    double wetPower = 0.0, dryPower = 0.0;
    float gainState = 0.0f, gainCoeff = 0.995f;
    std::vector<float> sideDelay;
    int32_t sideWrite = 0;
    float envCoeff = 0.0f, attackCoeff = 0.0f, releaseCoeff = 0.0f, sideEnvCoeff = 0.0f,
          enableCoeff = 0.0f;
    float levelEnv = 0.0f, detector = 0.0f, sideEnv = 0.0f, midEnv = 0.0f;
    // Smoothed controls, moved once per sub-block, except enableSm, which moves at each
    // oversampled sample.
    float bassSm = 0.0f, highSm = 0.0f, widthSm = 0.0f, tubeSm = 0.0f, mixSm = 1.0f,
          outputGainSm = 0.0f, enableSm = 1.0f;
    bool controlsPrimed = false;
    // -1 matches no key built from a non-negative bassMode, so the next process() call runs
    // design().
    int64_t designKey = -1;
    float lastMidGain = 1e9f, lastMidFreq = -1.0f;

    void prepare(float rate);
    void clear();
    void design(const Settings& p);
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const Settings& p);
};

} // namespace zkref
