/*
 * Runs audio through the engine at a level that falls as the bass rises, puts the level back, then
 * limits the result and feeds the meter. prepare() must come first, since it sets the ceiling and
 * meter constants that process() reads. Gains, filters and meter carry over between chunks and
 * calls. A reset wanted by a repeated prepare() or a non-finite chunk is only flagged, and the
 * next process() carries it out before touching audio.
 */
#include "RefLiteChain.h"

#include <algorithm>
#include <cmath>

namespace zkref {

void LiteChain::prepare(double sampleRate) {
    const float r = static_cast<float>(sampleRate);
    if (r == preparedRate) {
        clearRequested = true;
        return;
    }
    preparedRate = r;
    rate = r;
    engine.prepare(r);
    limiter.prepare(r, 0.005f, 0.03f, 0.2f);
    ceiling = 0.96605086f;
    meterK = 182.25f;
    meterC = 21.87f;
    meterDt = 1.0f / r;
    clear();
}

void LiteChain::clear() {
    engine.clear();
    limiter.clear();
    meterPos = meterVel = 0.0f;
    // inputGain keeps its old value, but the next process() then starts at the target gain instead
    // of gliding to it.
    inputGainPrimed = false;
}

Settings LiteChain::settingsFor(float bass, float high, float surround, float tube) {
    Settings s;
    s.bass = std::min(std::max(bass, 0.0f), 6.0f);
    s.bassMode = 1;
    s.sensitivity = 6.0f;
    s.highTune = 4.2f;
    s.highColor = 0.0f;
    s.high = std::min(std::max(high, 0.0f), 6.0f);
    s.enabled = 1.0f;
    s.widthOn = 1.0f;
    s.width = std::min(std::max(surround, 0.0f), 5.0f);
    s.tube = std::min(std::max(tube, 0.0f), 8.0f);
    s.autoGain = 1.0f;
    s.outputGain = 0.0f;
    s.mix = 100.0f;
    s.midFreq = 400.0f;
    s.midGain = 0.0f;
    s.analogNoise = 1.0f;
    return s;
}

void LiteChain::process(const float* const* in, float* const* out, int channels, int frames,
                        float bass, float high, float surround, float tube) {
    if (clearRequested) {
        clearRequested = false;
        clear();
    }
    const int nch = std::min(channels, 2);
    const Settings s = settingsFor(bass, high, surround, tube);
    const float b = std::min(std::max(bass, 0.0f), 6.0f) / 6.0f;
    const float t = std::min(std::max(tube, 0.0f), 8.0f);
    // Full bass (b = 1) gives -15 dB, a factor of about 0.178; half bass gives only -3.75 dB,
    // about 0.649, because b is squared.
    const float gIn = std::pow(10.0f, 0.05f * (-15.0f * (b * b)));
    const float gM = 8.8f * std::pow(10.0f, 0.05f * (6.0f * (b * b) + t * 8.0f * 0.125f - 14.0f));
    if (!inputGainPrimed) {
        inputGain = gIn;
        inputGainPrimed = true;
    }
    if (frames <= 0) return;
    for (int f0 = 0; f0 < frames; f0 += 256) {
        const int n = std::min(256, frames - f0);
        const float old = inputGain;
        // A chunk covers 15% of the remaining distance whatever its length, so short calls glide
        // faster in time. From 1.0 towards 0.178, the first chunk ends near 0.877.
        inputGain = old + 0.15f * (gIn - old);
        const float step = (inputGain - old) / static_cast<float>(n);
        for (int c = 0; c < nch; ++c) {
            float g = old;
            for (int k = 0; k < n; ++k) {
                g = g + step;
                scratch[c][k] = in[c][f0 + k] * g;
            }
        }
        const float* engineIn[2] = {scratch[0], scratch[1]};
        float* engineOut[2] = {out[0] + f0, nch > 1 ? out[1] + f0 : nullptr};
        engine.process(engineIn, engineOut, nch, n, s);
        // Restarting at old repeats the input ramp, so output frame k is divided by the gain that
        // input frame k was multiplied by.
        float g = old;
        float sum = 0.0f;
        for (int k = 0; k < n; ++k) {
            g = g + step;
            float frame[2] = {0.0f, 0.0f};
            for (int c = 0; c < nch; ++c)
                frame[c] = out[c][f0 + k] * (1.122f / g);
            limiter.tick(frame, nch, ceiling);
            float level = 0.0f;
            for (int c = 0; c < nch; ++c) {
                out[c][f0 + k] = frame[c];
                sum += frame[c];
                level += std::fabs(frame[c]);
            }
            const float target = level / static_cast<float>(nch) * gM;
            const float acc = (target - meterPos) * meterK - meterC * meterVel;
            meterVel += acc * meterDt;
            meterPos += meterVel * meterDt;
        }
        // A NaN or infinity makes the sum non-finite and no later addition can undo that, so one
        // test covers the whole chunk.
        if (!std::isfinite(sum)) {
            for (int c = 0; c < nch; ++c)
                std::fill(out[c] + f0, out[c] + f0 + n, 0.0f);
            clearRequested = true;
        }
    }
}

} // namespace zkref
