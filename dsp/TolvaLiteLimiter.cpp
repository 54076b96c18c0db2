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
    for (int m = 0; m < kTaps; ++m)
        tapsByTap[m] = {taps[0][m], taps[1][m], taps[2][m], 0.0f};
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
    boxSum1 = boxLen1;
    boxSum2 = boxLen2;
    boxPos1 = boxPos2 = delayPos = minHead = minCount = 0;
    sampleIndex = 0;
    heldGain = gain = 1.0f;
}

float TolvaLiteLimiter::detectPeakReference(const float* frame, int channels) noexcept {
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

#if defined(__SSE2__)
// The three phases of one channel in lanes 0..2 (lane 3 sums zero taps); both channels' chains
// interleaved. Each lane accumulates 0 + t0 h0 + t1 h1 + ... in tap order, as the reference does.
float TolvaLiteLimiter::detectPeak(const float* frame, int channels) noexcept {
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

// The running values live in locals while frames pass (the rings and delay lines are float
// arrays that the compiler would otherwise have to assume alias them); store() writes them
// back.
struct TolvaLiteLimiter::Run {
    TolvaLiteLimiter& l;
    float* const minValues;
    int64_t* const minTimes;
    float* const box1;
    float* const box2;
    float* const delay[kMaxChannels];
    const int32_t cap;     // ring capacity of the sliding-minimum queue
    const int32_t lineLen; // delay line length
    float heldGain, gain;
    double boxSum1, boxSum2;
    int32_t boxPos1, boxPos2, delayPos, minHead, minCount;
    int64_t sampleIndex;

    explicit Run(TolvaLiteLimiter& lim) noexcept
        : l(lim), minValues(lim.minValues.data()), minTimes(lim.minTimes.data()),
          box1(lim.box1.data()),
          box2(lim.box2.data()), delay{lim.delay[0].data(), lim.delay[1].data()},
          cap(lim.holdWindow + 2), lineLen(lim.latencySamples + 1), heldGain(lim.heldGain),
          gain(lim.gain), boxSum1(lim.boxSum1), boxSum2(lim.boxSum2), boxPos1(lim.boxPos1),
          boxPos2(lim.boxPos2), delayPos(lim.delayPos), minHead(lim.minHead),
          minCount(lim.minCount), sampleIndex(lim.sampleIndex) {}

    void store() const noexcept {
        l.heldGain = heldGain;
        l.gain = gain;
        l.boxSum1 = boxSum1;
        l.boxSum2 = boxSum2;
        l.boxPos1 = boxPos1;
        l.boxPos2 = boxPos2;
        l.delayPos = delayPos;
        l.minHead = minHead;
        l.minCount = minCount;
        l.sampleIndex = sampleIndex;
    }

    // Indices stay below 2 * cap, so one conditional subtraction replaces the modulo.
    int32_t wrap(int32_t i) const noexcept { return i >= cap ? i - cap : i; }

    // Monotonic queue: the front holds the lowest target of the last holdWindow frames.
    float holdMinimum(float target) noexcept {
        while (minCount > 0 && minValues[wrap(minHead + minCount - 1)] >= target)
            --minCount;
        const int32_t back = wrap(minHead + minCount);
        minValues[back] = target;
        minTimes[back] = sampleIndex;
        ++minCount;
        while (sampleIndex - minTimes[minHead] >= l.holdWindow) {
            minHead = wrap(minHead + 1);
            --minCount;
        }
        ++sampleIndex;
        return minValues[minHead];
    }

    // One frame of `channels` samples, channel c at samples[c * stride], with its peak.
    void frame(float* samples, std::ptrdiff_t stride, int channels, float ceiling,
               float peak) noexcept {
        const float aim = 0.977f * ceiling;
        const float target = peak > aim ? aim / peak : 1.0f;

        const float held = holdMinimum(target);
        if (heldGain >= held)
            heldGain = held;
        else
            heldGain += (held - heldGain) * l.releaseCoeff;

        boxSum1 += static_cast<double>(heldGain) - static_cast<double>(box1[boxPos1]);
        box1[boxPos1] = heldGain;
        boxPos1 = boxPos1 + 1 == l.boxLen1 ? 0 : boxPos1 + 1;
        const float a = static_cast<float>(boxSum1 / l.boxLen1);

        boxSum2 += static_cast<double>(a) - static_cast<double>(box2[boxPos2]);
        box2[boxPos2] = a;
        boxPos2 = boxPos2 + 1 == l.boxLen2 ? 0 : boxPos2 + 1;
        gain = std::min(static_cast<float>(boxSum2 / l.boxLen2), 1.0f);

        const int32_t rp = delayPos + 1 == lineLen ? 0 : delayPos + 1;
        for (int c = 0; c < channels; ++c) {
            float& x = samples[c * stride];
            delay[c][delayPos] = x;
            float y = delay[c][rp] * gain;
            if (std::fabs(y) > ceiling) y = std::copysign(ceiling, y);
            x = y;
        }
        delayPos = rp;
    }
};

void TolvaLiteLimiter::detectBlockPeaks(const float* const* channelData, int channels,
                                        int n) noexcept {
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
    call.taps = taps[0].data();
    call.peaks = blockPeaks.data();
    switch (lanes) {
    case SimdLanes::avx512:
        limiterPeaksAvx512(call);
        break;
    case SimdLanes::avx2:
        limiterPeaksAvx2(call);
        break;
    case SimdLanes::sse2:
        limiterPeaksSse2(call);
        break;
    }
    for (int c = 0; c < channels; ++c)
        std::copy(blockLine[c].data() + n - 1, blockLine[c].data() + n - 1 + kTaps,
                  history[c].begin());
}

void TolvaLiteLimiter::processBlock(float* const* channelData, int channels, int frames,
                                    float ceiling) noexcept {
    channels = std::clamp(channels, 0, kMaxChannels);
    // Planar frames: the second channel sits this far from the first.
    const std::ptrdiff_t stride = channels == 2 ? channelData[1] - channelData[0] : 0;
    Run run(*this);
    for (int f0 = 0; f0 < frames; f0 += kBlockFrames) {
        const int n = std::min(kBlockFrames, frames - f0);
        const float* block[kMaxChannels] = {};
        for (int c = 0; c < channels; ++c)
            block[c] = channelData[c] + f0;
        detectBlockPeaks(block, channels, n);
        if (channels == 0) {
            for (int k = 0; k < n; ++k)
                run.frame(nullptr, 0, 0, ceiling, 0.0f);
            continue;
        }
        float* first = channelData[0] + f0;
        for (int k = 0; k < n; ++k)
            run.frame(first + k, stride, channels, ceiling, blockPeaks[k]);
    }
    run.store();
}

void TolvaLiteLimiter::tick(float* frame, int channels, float ceiling) noexcept {
    channels = std::clamp(channels, 0, kMaxChannels);
    const float peak = detectPeak(frame, channels);
    Run run(*this);
    run.frame(frame, 1, channels, ceiling, peak);
    run.store();
}

void TolvaLiteLimiter::tickReference(float* frame, int channels, float ceiling) noexcept {
    channels = std::clamp(channels, 0, kMaxChannels);
    const float peak = detectPeakReference(frame, channels);
    Run run(*this);
    run.frame(frame, 1, channels, ceiling, peak);
    run.store();
}

} // namespace zk
