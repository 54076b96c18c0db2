// Audio as the plug-in formats' tests hold it, one vector of samples per channel, with the test
// signals and measures they share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace zk::test {

using Planar = std::vector<std::vector<float>>;

// Bass line, partials, a pluck and a little noise, different per channel; peak about `level`.
inline Planar musicLike(int channels, int frames, double rate, float level = 0.4f) {
    Planar out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    constexpr double twoPi = 2.0 * std::numbers::pi;
    uint32_t r = 12345;
    for (int n = 0; n < frames; ++n) {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        const double noise = static_cast<int32_t>(r) * (1.0 / 2147483648.0);
        const double t = n / rate;
        const double pluck = std::exp(-8.0 * std::fmod(t, 0.25)) * std::sin(twoPi * 660.0 * t);
        const double bass = std::sin(twoPi * 55.0 * t) + 0.3 * std::sin(twoPi * 110.0 * t);
        const double pad = 0.4 * std::sin(twoPi * 440.0 * t) + 0.2 * std::sin(twoPi * 5274.0 * t);
        for (size_t c = 0; c < out.size(); ++c) {
            const double side = c == 0 ? 0.5 * pluck : -0.3 * pluck;
            out[c][static_cast<size_t>(n)] =
                static_cast<float>(level * (0.45 * bass + 0.35 * pad + side + 0.05 * noise));
        }
    }
    return out;
}

inline Planar sine(int channels, size_t frames, double rate, double hz, float level) {
    Planar out(static_cast<size_t>(channels), std::vector<float>(frames));
    for (auto& ch : out)
        for (size_t i = 0; i < frames; ++i)
            ch[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz *
                                                        static_cast<double>(i) / rate));
    return out;
}

// The frame of a channel's largest magnitude (the first of equals).
inline size_t peakFrame(const std::vector<float>& ch) {
    size_t peak = 0;
    for (size_t i = 1; i < ch.size(); ++i)
        if (std::fabs(ch[i]) > std::fabs(ch[peak])) peak = i;
    return peak;
}

// `in` delayed by `frames`, at the same length.
inline Planar delayed(const Planar& in, size_t frames) {
    Planar out = in;
    for (auto& ch : out) {
        ch.insert(ch.begin(), frames, 0.0f);
        ch.resize(in[0].size());
    }
    return out;
}

// The largest difference between neighbouring samples of any channel from `from` on.
inline float largestStep(const Planar& p, size_t from) {
    float step = 0.0f;
    for (const auto& ch : p)
        for (size_t i = std::max<size_t>(from, 1); i < ch.size(); ++i)
            step = std::max(step, std::fabs(ch[i] - ch[i - 1]));
    return step;
}

// 10·log10(Σ(a−b)² / Σb²) over frames [from, to) of every channel; −infinity when equal.
inline double errorEnergyDb(const Planar& a, const Planar& b, size_t from = 0,
                            size_t to = std::numeric_limits<size_t>::max()) {
    double err = 0.0, ref = 0.0;
    for (size_t c = 0; c < b.size(); ++c) {
        const size_t end = std::min({to, a[c].size(), b[c].size()});
        for (size_t i = from; i < end; ++i) {
            const double d = double{a[c][i]} - double{b[c][i]};
            err += d * d;
            ref += double{b[c][i]} * double{b[c][i]};
        }
    }
    if (err == 0.0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(err / ref);
}

} // namespace zk::test
