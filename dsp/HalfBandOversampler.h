#pragma once
// Polyphase IIR half-band resampler for one channel: two chains of six first-order allpass
// sections, the same coefficients for up- and down-sampling, single precision, no latency
// that the engine reports. An impulse through up- and down-sampling peaks 5 host frames late
// (PathDelay.h gives hosts the figure).

#include <array>

namespace zk {

// Chain coefficients, section 1 first; together they form one half-band design.
inline constexpr std::array<float, 6> kHalfBandChainA = {0.036681503f, 0.27463177f, 0.561099f,
                                                         0.76974183f,  0.8922608f,  0.96209455f};
inline constexpr std::array<float, 6> kHalfBandChainB = {0.13654763f, 0.42313862f, 0.67754006f,
                                                         0.83988965f, 0.931542f,   0.9878164f};

// First-order allpass y = (x - yMem) c + xMem.
struct AllpassSection {
    float xMem = 0.0f; // previous input
    float yMem = 0.0f; // previous output

    float process(float x, float c) noexcept {
        const float y = (x - yMem) * c + xMem;
        xMem = x;
        yMem = y;
        return y;
    }
};

using AllpassChain = std::array<AllpassSection, 6>;

inline float runAllpassChain(AllpassChain& chain, const std::array<float, 6>& coeffs,
                             float x) noexcept {
    for (int i = 0; i < 6; ++i)
        x = chain[i].process(x, coeffs[i]);
    return x;
}

struct HalfBandOversampler {
    AllpassChain upA{};   // up-sampler chain A state
    AllpassChain upB{};   // up-sampler chain B state
    AllpassChain downA{}; // down-sampler chain A state
    AllpassChain downB{}; // down-sampler chain B state
    float heldOdd = 0.0f; // second oversampled sample of the previous host frame

    void clear() noexcept { *this = HalfBandOversampler{}; }

    // One host sample in, two oversampled samples out (first, second).
    void upsample(float x, float& first, float& second) noexcept {
        first = runAllpassChain(upA, kHalfBandChainA, x);
        second = runAllpassChain(upB, kHalfBandChainB, x);
    }

    // The two processed oversampled samples of a host frame in, one host sample out. Chain B
    // runs one frame behind on the held second sample.
    float downsample(float even, float odd) noexcept {
        const float a = runAllpassChain(downA, kHalfBandChainA, even);
        const float b = runAllpassChain(downB, kHalfBandChainB, heldOdd);
        heldOdd = odd;
        return (a + b) * 0.5f;
    }
};

} // namespace zk
