/*
 * Builds repeatable stereo input by summing sines, a decaying tone and xorshift noise sample by
 * sample, and creates a wrapper already prepared for a sample rate. The same arguments replay the
 * same noise sequence. The channels differ in pad level and in the size and sign of the pluck.
 */
#pragma once
// Deterministic music-like stereo material for the Lite wrapper tests and benchmarks: a bass
// line, a few partials, a decaying pluck and some noise, different in the two channels.

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/TolvaLiteDSP.h"

namespace zk::test {

struct StereoSignal {
    std::vector<float> left, right;
    const float* in[2]{};
    // Needed again after either vector is resized or the struct is copied, because a copy's
    // pointers still refer to the source's buffers; a move keeps them valid.
    void bind() {
        in[0] = left.data();
        in[1] = right.data();
    }
};

inline StereoSignal musicLike(int frames, float rate, float level = 0.3f, uint32_t seed = 1) {
    StereoSignal s;
    s.left.resize(static_cast<size_t>(frames));
    s.right.resize(static_cast<size_t>(frames));
    constexpr double twoPi = 2.0 * std::numbers::pi;
    uint32_t r = seed;
    for (int n = 0; n < frames; ++n) {
        // Xorshift maps zero to zero, so a seed of 0 gives no noise at all.
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        const double noise = static_cast<int32_t>(r) * (1.0 / 2147483648.0);
        const double t = n / static_cast<double>(rate);
        // 660 Hz completes 165 whole cycles in 0.25 s, so each pluck restarts at a zero crossing.
        const double pluck = std::exp(-8.0 * std::fmod(t, 0.25)) * std::sin(twoPi * 660.0 * t);
        const double bass = std::sin(twoPi * 55.0 * t) + 0.3 * std::sin(twoPi * 110.0 * t);
        const double pad = 0.4 * std::sin(twoPi * 440.0 * t) + 0.2 * std::sin(twoPi * 2637.0 * t) +
                           0.1 * std::sin(twoPi * 7040.0 * t);
        s.left[static_cast<size_t>(n)] =
            static_cast<float>(level * (0.5 * bass + 0.4 * pad + 0.5 * pluck + 0.05 * noise));
        s.right[static_cast<size_t>(n)] =
            static_cast<float>(level * (0.5 * bass + 0.3 * pad - 0.3 * pluck + 0.05 * noise));
    }
    s.bind();
    return s;
}

inline std::unique_ptr<TolvaLiteDSP> preparedLite(double rate) {
    auto dsp = std::make_unique<TolvaLiteDSP>();
    dsp->prepare(rate);
    return dsp;
}

} // namespace zk::test
