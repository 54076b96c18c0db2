#pragma once
// Look-ahead true-peak limiter, linked across (at most two) channels. Inter-sample peaks are
// estimated by a 16-tap windowed-sinc interpolator at three fractional positions; the lowest
// target gain is held over a sliding window, released exponentially, smoothed by two moving
// averages and applied to the audio delayed by the look-ahead, then clipped at the ceiling.
// Works one frame at a time, in place, in single precision apart from the moving-average sums.

#include "dsp/SimdLanes.h"

#include <array>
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
    // detection of four frames at a time runs side by side in vector lanes, each lane doing
    // the plain step's operations in its order, so the result is the plain step's to the bit.
    // Needs a prior prepare.
    void processBlock(float* const* channelData, int channels, int frames, float ceiling) noexcept;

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
    // clip) with its running values in locals while frames pass; every path uses it.
    struct Run;

    static constexpr int kBlockFrames = 256;
    static constexpr int kGroup = 16; // frames side by side in the block detector
    // The taps transposed: for each tap m the three phases and a zero lane.
    alignas(16) std::array<std::array<float, 4>, kTaps> tapsByTap{};
    // processBlock's work area: per channel 15 earlier inputs, the block, zeros to a whole group.
    alignas(
        64) std::array<std::array<float, kTaps + kBlockFrames + kGroup>, kMaxChannels> blockLine{};
    alignas(64) std::array<float, kBlockFrames + kGroup> blockPeaks{}; // detector peak per frame
    SimdLanes lanes = SimdLanes::sse2; // vector width of the block detector (prepare)
};

} // namespace zk
