#pragma once
// Look-ahead true-peak limiter, linked across (at most two) channels. Inter-sample peaks are
// estimated by a 16-tap windowed-sinc interpolator at three fractional positions; the lowest
// target gain is held over a sliding window, released exponentially, smoothed by two moving
// averages and applied to the audio delayed by the look-ahead, then clipped at the ceiling.
// Works one frame at a time, in place, in single precision apart from the moving-average sums.

#include "dsp/SimdLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zk {

class TolvaLiteLimiter {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kTaps = 16;
    static constexpr int kPhases = 3;

    // Sizes and resets for a rate and picks the widest vector lanes this processor runs.
    // Allocates; never call while processBlock runs.
    void prepare(float sampleRate, float lookaheadSec, float holdSec, float releaseSec);
    // Returns the signal state to its prepared values; lengths, taps and release stay.
    void clear() noexcept;
    // Limits `frames` frames of planar channels in place, one frame after the other; the peak
    // detection of 4, 8 or 16 frames at a time (by processor) runs side by side in vector lanes,
    // each lane doing the plain step's operations in its order, so the result is the plain step's
    // to the bit. Needs a prior prepare.
    void processBlock(float* const* channelData, int channels, int frames, float ceiling) noexcept;
    // The same, calling afterFrame(k) for every frame k, in order, once frame k is limited and
    // written back (a few frames later): a caller that reads every limited frame (the
    // wrapper's meter) rides in the same loop, so that its own recurrence overlaps the
    // limiter's.
    template <class AfterFrame>
    void processBlock(float* const* channelData, int channels, int frames, float ceiling,
                      AfterFrame&& afterFrame) noexcept;

    int32_t lookahead = 240;      // look-ahead L, samples
    int32_t boxLen1 = 120;        // first moving average length, L / 2
    int32_t boxLen2 = 121;        // second moving average length, L - L / 2 + 1
    int32_t holdWindow = 1680;    // sliding-minimum length, hold + L
    int32_t latencySamples = 247; // audio path delay, L + 7
    int32_t boxPos1 = 0;          // ring position in box1
    int32_t boxPos2 = 0;          // ring position in box2
    int32_t delayPos = 0;         // delay-line write position
    int32_t minHead = 0;          // front of the sliding-minimum queue
    int32_t minCount = 0;         // length of the sliding-minimum queue
    int64_t sampleIndex = 0;      // frames seen: queue time stamps
    float releaseCoeff = 0.001f;  // release one-pole coefficient
    float heldGain = 1.0f;        // gain after instant attack and release
    float gain = 1.0f;            // smoothed gain applied to the audio
    double boxSum1 = 0.0;         // running sum of box1
    double boxSum2 = 0.0;         // running sum of box2
    std::array<std::array<float, kTaps>, kPhases> taps{};         // fractions 0.25, 0.5, 0.75
    std::array<std::array<float, kTaps>, kMaxChannels> history{}; // last 16 inputs, oldest first
    std::array<std::vector<float>, kMaxChannels> delay;           // look-ahead delay lines
    std::vector<float> box1;                                      // first moving-average ring
    std::vector<float> box2;                                      // second moving-average ring
    std::vector<float> minValues;                                 // sliding-minimum queue values
    std::vector<int64_t> minTimes;                                // their sampleIndex stamps

private:
    friend struct TolvaLiteLimiterTestSeam;
    friend class TolvaLiteDSP; // its plain reference path runs the plain step

    // One frame of `channels` samples in place, the three interpolation phases side by side.
    void tick(float* frame, int channels, float ceiling) noexcept;
    // The plain scalar step that every other path must match.
    void tickReference(float* frame, int channels, float ceiling) noexcept;

    float detectPeakReference(const float* frame, int channels) noexcept;
    float detectPeak(const float* frame, int channels) noexcept;
    void detectBlockPeaks(const float* const* channelData, int channels, int n) noexcept;

    // The gain machinery (sliding minimum, attack and release, two moving averages, delay and
    // clip), used by every path.
    // The running values live in locals while frames pass (the rings and delay lines are float
    // arrays that the compiler would otherwise have to assume alias them); store() writes them
    // back.
    struct Run {
        TolvaLiteLimiter& l;
        float* const minValues;
        int64_t* const minTimes;
        float* const box1;
        float* const box2;
        float* const delay[kMaxChannels];
        const int32_t cap;        // ring capacity of the sliding-minimum queue
        const int32_t lineLen;    // delay line length
        const int32_t holdWindow; // sliding-minimum length
        const int32_t boxLen1, boxLen2;
        const float releaseCoeff;
        float heldGain, gain;
        double boxSum1, boxSum2;
        int32_t boxPos1, boxPos2, delayPos, minHead, minCount;
        int64_t sampleIndex;

        explicit Run(TolvaLiteLimiter& lim) noexcept
            : l(lim), minValues(lim.minValues.data()), minTimes(lim.minTimes.data()),
              box1(lim.box1.data()),
              box2(lim.box2.data()), delay{lim.delay[0].data(), lim.delay[1].data()},
              cap(lim.holdWindow + 2), lineLen(lim.latencySamples + 1), holdWindow(lim.holdWindow),
              boxLen1(lim.boxLen1), boxLen2(lim.boxLen2), releaseCoeff(lim.releaseCoeff),
              heldGain(lim.heldGain), gain(lim.gain), boxSum1(lim.boxSum1), boxSum2(lim.boxSum2),
              boxPos1(lim.boxPos1), boxPos2(lim.boxPos2), delayPos(lim.delayPos),
              minHead(lim.minHead), minCount(lim.minCount), sampleIndex(lim.sampleIndex) {}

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
            while (sampleIndex - minTimes[minHead] >= holdWindow) {
                minHead = wrap(minHead + 1);
                --minCount;
            }
            ++sampleIndex;
            return minValues[minHead];
        }

        // The target gain for a detected peak: the detector aims 0.977 of the ceiling.
        static float targetFor(float peak, float ceiling) noexcept {
            const float aim = 0.977f * ceiling;
            return peak > aim ? aim / peak : 1.0f;
        }

        // Frame k of `channels` planar channels, in place, with its peak.
        void frame(float* const* ch, int k, int channels, float ceiling, float peak) noexcept {
            limit(ch, k, channels, ceiling, targetFor(peak, ceiling));
        }

        // Frame k of `channels` planar channels, in place, with its target gain.
        void limit(float* const* ch, int k, int channels, float ceiling, float target) noexcept {
            const float held = holdMinimum(target);
            if (heldGain >= held)
                heldGain = held;
            else
                heldGain += (held - heldGain) * releaseCoeff;

            boxSum1 += static_cast<double>(heldGain) - static_cast<double>(box1[boxPos1]);
            box1[boxPos1] = heldGain;
            boxPos1 = boxPos1 + 1 == boxLen1 ? 0 : boxPos1 + 1;
            const float a = static_cast<float>(boxSum1 / boxLen1);

            boxSum2 += static_cast<double>(a) - static_cast<double>(box2[boxPos2]);
            box2[boxPos2] = a;
            boxPos2 = boxPos2 + 1 == boxLen2 ? 0 : boxPos2 + 1;
            gain = std::min(static_cast<float>(boxSum2 / boxLen2), 1.0f);

            const int32_t rp = delayPos + 1 == lineLen ? 0 : delayPos + 1;
            for (int c = 0; c < channels; ++c) {
                float& x = ch[c][k];
                delay[c][delayPos] = x;
                float y = delay[c][rp] * gain;
                if (std::fabs(y) > ceiling) y = std::copysign(ceiling, y);
                x = y;
            }
            delayPos = rp;
        }
    };

    static constexpr int kBlockFrames = 256;
    static constexpr int kTrail = 4;
    static constexpr int kGroup = 16; // frames side by side in the block detector, at most
    // The taps transposed: for each tap m the three phases and a zero lane.
    alignas(16) std::array<std::array<float, 4>, kTaps> tapsByTap{};
    // Every tap repeated over a register of frames side by side, by phase.
    alignas(64) std::array<std::array<std::array<float, kGroup>, kTaps>, kPhases> tapsSplat{};
    // processBlock's work area: per channel 15 earlier inputs, the block, zeros to a whole group.
    using BlockLine = std::array<float, kTaps + kBlockFrames + kGroup>;
    alignas(64) std::array<BlockLine, kMaxChannels> blockLine{};
    // The detector peak per frame, then its target gain.
    alignas(64) std::array<float, kBlockFrames + kGroup> blockPeaks{};
    SimdLanes lanes = SimdLanes::sse2; // vector width of the block detector (prepare)
};

template <class AfterFrame>
void TolvaLiteLimiter::processBlock(float* const* channelData, int channels, int frames,
                                    float ceiling, AfterFrame&& afterFrame) noexcept {
    channels = std::clamp(channels, 0, kMaxChannels);
    Run run(*this);
    for (int f0 = 0; f0 < frames; f0 += kBlockFrames) {
        const int n = std::min(kBlockFrames, frames - f0);
        float* block[kMaxChannels] = {};
        for (int c = 0; c < channels; ++c)
            block[c] = channelData[c] + f0;
        // Without channels the detector leaves every peak at 0, as the plain step does.
        detectBlockPeaks(block, channels, n);
        // The targets of the whole block first: their divisions are independent of each other.
        float* targets = blockPeaks.data();
        for (int k = 0; k < n; ++k)
            targets[k] = Run::targetFor(targets[k], ceiling);
        // The caller's step for a frame trails its limiting by kTrail frames, so that the
        // caller's recurrence and the gain's run side by side rather than one after the other.
        const int lead = std::min(kTrail, n);
        for (int k = 0; k < lead; ++k)
            run.limit(block, k, channels, ceiling, targets[k]);
        for (int k = lead; k < n; ++k) {
            run.limit(block, k, channels, ceiling, targets[k]);
            afterFrame(f0 + k - lead);
        }
        for (int k = n - lead; k < n; ++k)
            afterFrame(f0 + k);
    }
    run.store();
}

} // namespace zk
