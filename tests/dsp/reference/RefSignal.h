#pragma once
// Deterministic music-like test material: a walking bass, a chord pad with vibrato, plucked
// notes, kick and hi-hat hits and a little noise, with different mixes in the two channels
// and a quiet passage so that gates and releases are exercised too.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zkref {

inline std::vector<float> musicChannel(int frames, double rate, int channel) {
    std::vector<float> x(static_cast<size_t>(frames));
    constexpr double tau = 2.0 * std::numbers::pi;
    const double bassNotes[4] = {41.2, 55.0, 49.0, 61.7};
    uint32_t r = 0x1234567u + 977u * static_cast<uint32_t>(channel);
    const double pan = channel == 0 ? 0.8 : 1.2;
    for (int n = 0; n < frames; ++n) {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        const double noise = static_cast<int32_t>(r) * (1.0 / 2147483648.0);
        const double t = n / rate;
        const double beat = std::fmod(t, 0.5);
        const double bass = 0.45 * std::sin(tau * bassNotes[static_cast<int>(t / 0.5) % 4] * t);
        const double vib = 1.0 + 0.003 * std::sin(tau * 5.0 * t);
        const double pad = 0.12 * (std::sin(tau * 261.6 * vib * t) + std::sin(tau * 329.6 * t) +
                                   std::sin(tau * 392.0 * vib * t + channel));
        const double pluck = 0.3 * std::exp(-12.0 * std::fmod(t + 0.125 * channel, 0.25)) *
                             std::sin(tau * (channel == 0 ? 880.0 : 1318.5) * t);
        const double kick = 0.8 * std::exp(-30.0 * beat) *
                            std::sin(tau * 60.0 * beat * (1.0 + 2.0 * std::exp(-40.0 * beat)));
        const double hat = 0.15 * std::exp(-80.0 * std::fmod(t + 0.25, 0.5)) * noise;
        // The middle tenth of the material is almost silent.
        const double env = (n > frames * 45 / 100 && n < frames * 55 / 100) ? 0.001 : 1.0;
        x[static_cast<size_t>(n)] =
            static_cast<float>(env * (pan * bass + pad + pluck + kick + pan * hat + 0.01 * noise));
    }
    return x;
}

} // namespace zkref
