/*
 * Limits peaks with a look-ahead, measuring the signal at the samples and at three points between
 * neighbouring samples. prepare sizes the buffers and builds the interpolation taps, then clear
 * sets the starting state. For each frame a detector first pushes the input into history and
 * yields a peak, which Run then uses with the ceiling to process the frame in place. tick and
 * tickReference do this one frame at a time, while detectBlockPeaks finds a whole block's peaks
 * through the lane kernel. These routes share history, so a frame must pass through exactly one
 * detector.
 */
#include "dsp/TolvaLiteLimiter.h"

#include "dsp/LaneKernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zk {

void TolvaLiteLimiter::prepare(float sampleRate, float lookaheadSec, float holdSec,
                               float releaseSec) {
    // At 48000 Hz with 5 ms look-ahead and 30 ms hold, L is 240, the boxes are 120 and 121 long,
    // latencySamples is 247 and holdWindow is 1440 + 240 = 1680.
    int32_t L = static_cast<int32_t>(std::lround(lookaheadSec * sampleRate));
    // The floor of 4 keeps both boxes non-empty, with lengths 2 and 3, even for a zero look-ahead.
    if (L < 5) L = 4;
    lookahead = L;
    boxLen1 = L / 2;
    // The two lengths add up to L + 1, so moving averages of these lengths in series span exactly
    // L samples, for odd L too: 5 gives 2 and 4.
    boxLen2 = L - boxLen1 + 1;
    latencySamples = L + 7;

    int32_t h = static_cast<int32_t>(std::lround(holdSec * sampleRate));
    if (h < 2) h = 1;
    holdWindow = h + L;

    // The floor on releaseSec avoids a division by zero. A release of 0.2 s at 48000 Hz gives 1 -
    // exp(-1/9600), about 0.000104.
    releaseCoeff = 1.0f - std::exp(-1.0f / (std::max(releaseSec, 1e-6f) * sampleRate));

    // Windowed sinc at 7 + f behind the newest input, normalised to unity gain at 0 Hz.
    constexpr double pi = std::numbers::pi;
    for (int p = 0; p < kPhases; ++p) {
        const double f = 0.25 * (p + 1);
        double sum = 0.0;
        for (int m = 0; m < kTaps; ++m) {
            // tau is the distance of tap m from a point f past h[7]. With f at 0.25, 0.5 and 0.75
            // it is never 0, so the sinc needs no special case for its centre.
            const double tau = m - 7 - f;
            const double w = std::cos(pi * tau / 17.0);
            taps[p][m] = static_cast<float>(std::sin(pi * tau) / (pi * tau) * (w * w));
            sum += taps[p][m];
        }
        for (float& t : taps[p])
            t = static_cast<float>(t / sum);
    }
    // Both tables are copies of the normalised taps in other layouts, so they must be filled after
    // the loop above: tapsByTap puts the phases of one tap side by side, tapsSplat repeats a
    // single tap across the lanes.
    for (int m = 0; m < kTaps; ++m) {
        tapsByTap[m] = {taps[0][m], taps[1][m], taps[2][m], 0.0f};
        for (int p = 0; p < kPhases; ++p)
            tapsSplat[p][m].fill(taps[p][m]);
    }
    lanes = detectSimdLanes();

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
    // Each sum must equal the total of its box, which is now all ones; resetting one without the
    // other would leave a lasting offset.
    boxSum1 = boxLen1;
    boxSum2 = boxLen2;
    boxPos1 = boxPos2 = delayPos = minHead = minCount = 0;
    sampleIndex = 0;
    heldGain = gain = 1.0f;
}

// Shifts the newest sample into the end of each history, then takes the largest magnitude of h[7]
// and the three interpolated values. Those matter because a sine at a quarter of the sample rate
// can have every sample at 0.707 while its crest of 1.0 lies midway between two of them. With no
// channels the result is 0.
float TolvaLiteLimiter::detectPeakReference(const float* frame, int channels) noexcept {
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c) {
        std::array<float, kTaps>& h = history[c];
        std::copy(h.begin() + 1, h.end(), h.begin());
        h[kTaps - 1] = frame[c];
        // The running peak has to stay the first argument: std::max then keeps it when the new
        // value is NaN.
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

#if defined(__SSE2__)
// The three phases of one channel in lanes 0..2 (lane 3 sums zero taps); both channels' chains
// interleaved. Each lane accumulates 0 + t0 h0 + t1 h1 + ... in tap order, as the reference does.
float TolvaLiteLimiter::detectPeak(const float* frame, int channels) noexcept {
    // Clearing the sign bit of a lane gives its absolute value.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 peak = _mm_setzero_ps();
    if (channels == 2) {
        std::array<float, kTaps>& h0 = history[0];
        std::array<float, kTaps>& h1 = history[1];
        std::copy(h0.begin() + 1, h0.end(), h0.begin());
        std::copy(h1.begin() + 1, h1.end(), h1.begin());
        h0[kTaps - 1] = frame[0];
        h1[kTaps - 1] = frame[1];
        __m128 s0 = _mm_setzero_ps();
        __m128 s1 = _mm_setzero_ps();
        for (int m = 0; m < kTaps; ++m) {
            // This aligned load requires each tapsByTap entry to start on a 16-byte boundary.
            const __m128 t = _mm_load_ps(tapsByTap[m].data());
            s0 = _mm_add_ps(s0, _mm_mul_ps(t, _mm_set1_ps(h0[m])));
            s1 = _mm_add_ps(s1, _mm_mul_ps(t, _mm_set1_ps(h1[m])));
        }
        // max(candidate, peak) keeps peak where a candidate is not a number, like std::max.
        const __m128 centres = _mm_set_ps(0.0f, 0.0f, h1[7], h0[7]);
        peak = _mm_max_ps(_mm_and_ps(centres, absMask), peak);
        peak = _mm_max_ps(_mm_and_ps(s0, absMask), peak);
        peak = _mm_max_ps(_mm_and_ps(s1, absMask), peak);
    } else {
        for (int c = 0; c < channels; ++c) {
            std::array<float, kTaps>& h = history[c];
            std::copy(h.begin() + 1, h.end(), h.begin());
            h[kTaps - 1] = frame[c];
            __m128 s = _mm_setzero_ps();
            for (int m = 0; m < kTaps; ++m)
                s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(tapsByTap[m].data()), _mm_set1_ps(h[m])));
            peak = _mm_max_ps(_mm_and_ps(_mm_set_ss(h[7]), absMask), peak);
            peak = _mm_max_ps(_mm_and_ps(s, absMask), peak);
        }
    }
    alignas(16) float lane[4];
    _mm_store_ps(lane, peak);
    return std::max(std::max(lane[0], lane[1]), std::max(lane[2], lane[3]));
}
#else
float TolvaLiteLimiter::detectPeak(const float* frame, int channels) noexcept {
    return detectPeakReference(frame, channels);
}
#endif

// Lays the old history and the new block end to end, so that the window of frame k is simply x[k]
// to x[k + kTaps - 1] and nothing has to be shifted per frame. n must be at least 1, because the
// last window starts at n - 1.
void TolvaLiteLimiter::detectBlockPeaks(const float* const* channelData, int channels,
                                        int n) noexcept {
    // The kernel reads the taps and the work area laid out by these sizes.
    static_assert(kGroup == LimiterPeakCall::kFramesPerGroup);
    static_assert(kTaps == LimiterPeakCall::kTaps);
    // Rounds n up to whole groups: with groups of 8, 13 frames would become 16. Peaks from index n
    // on belong to padding.
    const int whole = (n + kGroup - 1) / kGroup * kGroup;
    for (int c = 0; c < channels; ++c) {
        float* x = blockLine[c].data();
        std::copy(history[c].begin() + 1, history[c].end(), x);
        std::copy(channelData[c], channelData[c] + n, x + kTaps - 1);
        std::fill(x + kTaps - 1 + n, x + kTaps - 1 + whole + kTaps, 0.0f);
    }
    LimiterPeakCall call;
    call.lines[0] = blockLine[0].data();
    call.lines[1] = blockLine[1].data();
    call.channels = channels;
    call.frames = whole;
    call.tapsSplat = tapsSplat[0][0].data();
    call.peaks = blockPeaks.data();
    laneKernels(lanes).limiterPeaks(call);
    // Saves the window of the last real frame, counted from n and not from whole, so the zero
    // padding never enters the history of the next call.
    for (int c = 0; c < channels; ++c)
        std::copy(blockLine[c].data() + n - 1, blockLine[c].data() + n - 1 + kTaps,
                  history[c].begin());
}

void TolvaLiteLimiter::processBlock(float* const* channelData, int channels, int frames,
                                    float ceiling) noexcept {
    processBlock(channelData, channels, frames, ceiling, [](int) {});
}

void TolvaLiteLimiter::tick(float* frame, int channels, float ceiling) noexcept {
    channels = std::clamp(channels, 0, kMaxChannels);
    const float peak = detectPeak(frame, channels);
    // The frame holds one sample per channel, so channel c is a one-sample block starting at frame
    // + c, read at index 0.
    float* ch[kMaxChannels] = {frame, frame + 1};
    Run run(*this);
    run.frame(ch, 0, channels, ceiling, peak);
    run.store();
}

// Differs from tick only in using the plain detector; the gain path through Run is the same.
void TolvaLiteLimiter::tickReference(float* frame, int channels, float ceiling) noexcept {
    channels = std::clamp(channels, 0, kMaxChannels);
    const float peak = detectPeakReference(frame, channels);
    float* ch[kMaxChannels] = {frame, frame + 1};
    Run run(*this);
    run.frame(ch, 0, channels, ceiling, peak);
    run.store();
}

} // namespace zk
