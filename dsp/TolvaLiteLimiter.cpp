#include "dsp/TolvaLiteLimiter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk {

void TolvaLiteLimiter::prepare(float sampleRate, float lookaheadSec, float holdSec,
                               float releaseSec) {
    int32_t L = static_cast<int32_t>(std::lround(lookaheadSec * sampleRate));
    if (L < 5) L = 4;
    lookahead = L;
    boxLen1 = L / 2;
    boxLen2 = L - boxLen1 + 1;
    latencySamples = L + 7;

    int32_t h = static_cast<int32_t>(std::lround(holdSec * sampleRate));
    if (h < 2) h = 1;
    holdWindow = h + L;

    releaseCoeff = 1.0f - std::exp(-1.0f / (std::max(releaseSec, 1e-6f) * sampleRate));

    // Windowed sinc at 7 + f behind the newest input, normalised to unity gain at 0 Hz.
    constexpr double pi = std::numbers::pi;
    for (int p = 0; p < kPhases; ++p) {
        const double f = 0.25 * (p + 1);
        double sum = 0.0;
        for (int m = 0; m < kTaps; ++m) {
            const double tau = m - 7 - f;
            const double w = std::cos(pi * tau / 17.0);
            taps[p][m] = static_cast<float>(std::sin(pi * tau) / (pi * tau) * (w * w));
            sum += taps[p][m];
        }
        for (float& t : taps[p])
            t = static_cast<float>(t / sum);
    }

    for (std::vector<float>& line : delay)
        line.assign(static_cast<size_t>(latencySamples) + 1, 0.0f);
    minTimes.assign(static_cast<size_t>(holdWindow) + 2, 0);
    minValues.assign(static_cast<size_t>(holdWindow) + 2, 1.0f);
    box1.assign(static_cast<size_t>(boxLen1), 1.0f);
    box2.assign(static_cast<size_t>(boxLen2), 1.0f);
    clear();
}

void TolvaLiteLimiter::clear() noexcept {
    for (auto& h : history)
        h.fill(0.0f);
    for (std::vector<float>& line : delay)
        std::fill(line.begin(), line.end(), 0.0f);
    std::fill(box1.begin(), box1.end(), 1.0f);
    std::fill(box2.begin(), box2.end(), 1.0f);
    boxSum1 = boxLen1;
    boxSum2 = boxLen2;
    boxPos1 = boxPos2 = delayPos = minHead = minCount = 0;
    sampleIndex = 0;
    heldGain = gain = 1.0f;
}

float TolvaLiteLimiter::detectPeak(const float* frame, int channels) noexcept {
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c) {
        std::array<float, kTaps>& h = history[c];
        std::copy(h.begin() + 1, h.end(), h.begin());
        h[kTaps - 1] = frame[c];
        peak = std::max(peak, std::fabs(h[7]));
        for (const std::array<float, kTaps>& t : taps) {
            float s = 0.0f;
            for (int m = 0; m < kTaps; ++m)
                s += t[m] * h[m];
            peak = std::max(peak, std::fabs(s));
        }
    }
    return peak;
}

// Monotonic queue: the front holds the lowest target of the last holdWindow frames.
float TolvaLiteLimiter::holdMinimum(float target) noexcept {
    const int32_t cap = holdWindow + 2;
    while (minCount > 0 && minValues[(minHead + minCount - 1) % cap] >= target)
        --minCount;
    const int32_t back = (minHead + minCount) % cap;
    minValues[back] = target;
    minTimes[back] = sampleIndex;
    ++minCount;
    while (sampleIndex - minTimes[minHead] >= holdWindow) {
        minHead = (minHead + 1) % cap;
        --minCount;
    }
    ++sampleIndex;
    return minValues[minHead];
}

void TolvaLiteLimiter::tick(float* frame, int channels, float ceiling) noexcept {
    channels = std::clamp(channels, 0, kMaxChannels);
    const float peak = detectPeak(frame, channels);
    const float aim = 0.977f * ceiling;
    const float target = peak > aim ? aim / peak : 1.0f;

    const float held = holdMinimum(target);
    if (heldGain >= held)
        heldGain = held;
    else
        heldGain += (held - heldGain) * releaseCoeff;

    boxSum1 += static_cast<double>(heldGain) - static_cast<double>(box1[boxPos1]);
    box1[boxPos1] = heldGain;
    boxPos1 = (boxPos1 + 1) % boxLen1;
    const float a = static_cast<float>(boxSum1 / boxLen1);

    boxSum2 += static_cast<double>(a) - static_cast<double>(box2[boxPos2]);
    box2[boxPos2] = a;
    boxPos2 = (boxPos2 + 1) % boxLen2;
    gain = std::min(static_cast<float>(boxSum2 / boxLen2), 1.0f);

    const int32_t rp = (delayPos + 1) % (latencySamples + 1);
    for (int c = 0; c < channels; ++c) {
        delay[c][delayPos] = frame[c];
        float y = delay[c][rp] * gain;
        if (std::fabs(y) > ceiling) y = std::copysign(ceiling, y);
        frame[c] = y;
    }
    delayPos = rp;
}

} // namespace zk
