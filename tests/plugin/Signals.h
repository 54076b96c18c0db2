// Test signals and measurements for the core's tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zk::plugin::test {

using Planar = std::vector<std::vector<float>>;

inline Planar sine(size_t channels, size_t frames, double rate, double hz, float level) {
    Planar out(channels, std::vector<float>(frames));
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            out[c][i] =
                level * static_cast<float>(std::sin(2.0 * std::numbers::pi *
                                                    (hz + 70.0 * double(c)) * double(i) / rate));
    return out;
}

// Something like music: a bass line, a pluck and a little noise.
inline Planar musicLike(size_t channels, size_t frames, double rate) {
    Planar out(channels, std::vector<float>(frames));
    uint32_t r = 12345;
    for (size_t i = 0; i < frames; ++i) {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        const double t = double(i) / rate;
        const double pluck =
            std::exp(-8.0 * std::fmod(t, 0.25)) * std::sin(2.0 * std::numbers::pi * 660.0 * t);
        const double bass = std::sin(2.0 * std::numbers::pi * 55.0 * t);
        const double noise = static_cast<int32_t>(r) * (1.0 / 2147483648.0);
        for (size_t c = 0; c < channels; ++c)
            out[c][i] =
                static_cast<float>(0.3 * bass + (c == 0 ? 0.3 : -0.2) * pluck + 0.02 * noise);
    }
    return out;
}

inline size_t peakFrame(const std::vector<float>& ch) {
    size_t peak = 0;
    for (size_t i = 1; i < ch.size(); ++i)
        if (std::fabs(ch[i]) > std::fabs(ch[peak])) peak = i;
    return peak;
}

// The largest difference between neighbouring samples of any channel from `from` on.
inline float largestStep(const Planar& p, size_t from = 1) {
    float step = 0.0f;
    for (const auto& ch : p)
        for (size_t i = std::max<size_t>(from, 1); i < ch.size(); ++i)
            step = std::max(step, std::fabs(ch[i] - ch[i - 1]));
    return step;
}

// Energy of the difference against the energy of `a`, in dB, from frame `from` on.
inline double errorDb(const Planar& a, const Planar& b, size_t from) {
    double signal = 0, error = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = from; i < a[c].size(); ++i) {
            signal += double(a[c][i]) * a[c][i];
            const double d = double(a[c][i]) - b[c][i];
            error += d * d;
        }
    return error == 0 ? -INFINITY : 10.0 * std::log10(error / signal);
}

} // namespace zk::plugin::test
