/*
 * Limits peaks by delaying the audio and lowering one shared gain before a peak comes out. Each
 * tick estimates the peak, including points between samples, and turns it into a required gain.
 * That gain passes through a sliding minimum, a smoothed release and two moving averages before it
 * multiplies the delayed frame. prepare() must come first because it sizes the ring buffers.
 */
#include "RefLimiter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zkref {

void Limiter::prepare(float rate, float lookSec, float holdSec, float releaseSec) {
    L = static_cast<int32_t>(std::lround(lookSec * rate));
    if (L < 5) L = 4;
    box1Len = L / 2;
    // The two averages together span L samples. With L = 72 the boxes are 36 and 37 long, and
    // latency is 79.
    box2Len = L - box1Len + 1;
    latency = L + 7;
    int32_t h = static_cast<int32_t>(std::lround(holdSec * rate));
    if (h < 2) h = 1;
    // A peak is examined 8 ticks after it enters and leaves the delay after L + 7. Holding its
    // gain for more than L ticks means the averages contain nothing higher when it comes out.
    hold = h + L;
    release = 1.0f - std::exp(-1.0f / (std::max(releaseSec, 1e-6f) * rate));
    constexpr double pi = std::numbers::pi;
    for (int p = 1; p <= 3; ++p) {
        const double f = 0.25 * p;
        float raw[16];
        double sum = 0.0;
        for (int m = 0; m < 16; ++m) {
            // Fractions of 0.25, 0.5 and 0.75 keep tau away from zero, so the sinc needs no
            // special case.
            const double tau = m - 7 - f;
            const double c = std::cos(pi * tau / 17.0);
            raw[m] = static_cast<float>(std::sin(pi * tau) / (pi * tau) * (c * c));
            sum += raw[m];
        }
        for (int m = 0; m < 16; ++m)
            taps[p - 1][m] = static_cast<float>(raw[m] / sum);
    }
    for (auto& d : delay)
        d.assign(static_cast<size_t>(latency + 1), 0.0f);
    minTimes.assign(static_cast<size_t>(hold + 2), 0);
    minValues.assign(static_cast<size_t>(hold + 2), 1.0f);
    box1.assign(static_cast<size_t>(box1Len), 1.0f);
    box2.assign(static_cast<size_t>(box2Len), 1.0f);
    clear();
}

void Limiter::clear() {
    for (auto& h : history)
        std::fill(std::begin(h), std::end(h), 0.0f);
    for (auto& d : delay)
        std::fill(d.begin(), d.end(), 0.0f);
    std::fill(box1.begin(), box1.end(), 1.0f);
    std::fill(box2.begin(), box2.end(), 1.0f);
    // The sums must equal the box contents, which are all ones here.
    sum1 = box1Len;
    sum2 = box2Len;
    box1Pos = box2Pos = delayPos = minHead = minCount = 0;
    index = 0;
    held = gain = 1.0f;
}

// Replaces the frame in place with audio from latency ticks ago; before that many ticks have
// passed since clear(), the output is silence.
void Limiter::tick(float* frame, int channels, float ceiling) {
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c) {
        for (int m = 0; m < 15; ++m)
            history[c][m] = history[c][m + 1];
        history[c][15] = frame[c];
        peak = std::max(peak, std::fabs(history[c][7]));
        for (int p = 0; p < 3; ++p) {
            float acc = 0.0f;
            for (int m = 0; m < 16; ++m)
                acc += taps[p][m] * history[c][m];
            peak = std::max(peak, std::fabs(acc));
        }
    }
    // Aims slightly below the ceiling: with a ceiling of 1, a peak of 2 gives about 0.49. Silence
    // takes the other branch, so there is no division by zero.
    const float g = peak > 0.977f * ceiling ? 0.977f * ceiling / peak : 1.0f;
    const int32_t cap = hold + 2;
    // Keeps the stored gains increasing from head to tail. Older entries that are not smaller can
    // no longer be the minimum: 0.5, 0.8, 0.9 followed by 0.7 leaves 0.5, 0.7.
    while (minCount > 0 && minValues[static_cast<size_t>((minHead + minCount - 1) % cap)] >= g)
        minCount -= 1;
    const size_t slot = static_cast<size_t>((minHead + minCount) % cap);
    minValues[slot] = g;
    minTimes[slot] = index;
    minCount += 1;
    // Drops entries that have left the window. The one just added has age 0 and hold is at least
    // 5, so the queue does not run empty.
    while (index - minTimes[static_cast<size_t>(minHead)] >= hold) {
        minHead = (minHead + 1) % cap;
        minCount -= 1;
    }
    index += 1;
    const float minimum = minValues[static_cast<size_t>(minHead)];
    // Drops at once and recovers gradually; the averages below turn the sudden drop into a ramp.
    if (held >= minimum)
        held = minimum;
    else
        held += (minimum - held) * release;
    // Updates the sum by swapping the oldest value for the newest, so the cost does not depend on
    // the box length.
    sum1 += static_cast<double>(held) - static_cast<double>(box1[static_cast<size_t>(box1Pos)]);
    box1[static_cast<size_t>(box1Pos)] = held;
    box1Pos = (box1Pos + 1) % box1Len;
    const float a = static_cast<float>(sum1 / box1Len);
    sum2 += static_cast<double>(a) - static_cast<double>(box2[static_cast<size_t>(box2Pos)]);
    box2[static_cast<size_t>(box2Pos)] = a;
    box2Pos = (box2Pos + 1) % box2Len;
    gain = std::min(static_cast<float>(sum2 / box2Len), 1.0f);
    // The slot after the write position is the oldest, exactly latency samples back.
    const int32_t rp = (delayPos + 1) % (latency + 1);
    for (int c = 0; c < channels; ++c) {
        delay[c][static_cast<size_t>(delayPos)] = frame[c];
        float y = delay[c][static_cast<size_t>(rp)] * gain;
        // Catches what the smoothed gain leaves above the ceiling, keeping the sign.
        if (std::fabs(y) > ceiling) y = std::copysign(ceiling, y);
        frame[c] = y;
    }
    delayPos = rp;
}

} // namespace zkref
