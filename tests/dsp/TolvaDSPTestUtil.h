#pragma once
// Helpers shared by the engine tests: responses of designed sections, test signals and a
// block runner that drives the engine the way the Lite wrapper does (chunks of 256).

#include "dsp/TestSeams.h"
#include "dsp/TolvaDSP.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zk::test {

inline double sectionDb(const BiquadCoeffs& c, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
    const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z1 * z1;
    const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z1 * z1;
    return 20.0 * std::log10(std::abs(num / den));
}

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

// Deterministic uniform noise in -1..1.
struct Lcg {
    uint32_t s = 1u;
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(s)) * 0x1p-31f;
    }
};

// A music-like stereo signal: a bass line, chords with decaying notes, a hat-like noise
// burst per beat, some stereo spread; peaks near -3 dBFS.
inline Stereo musicLike(float rate, double seconds, uint32_t seed = 7) {
    const size_t n = static_cast<size_t>(seconds * rate);
    Stereo s(n);
    Lcg noise{seed};
    const double twoPi = 2.0 * std::numbers::pi;
    const double notes[] = {55.0, 65.41, 73.42, 82.41};
    float hp = 0.0f, prev = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double beat = std::fmod(t, 0.5);
        const int bar = static_cast<int>(t / 2.0) % 4;
        const double root = notes[bar];
        const double env = std::exp(-beat * 6.0);
        const double bass = 0.35 * env * std::sin(twoPi * root * t);
        double chord = 0.0;
        for (double ratio : {4.0, 5.0, 6.0, 8.0})
            chord += 0.05 * std::sin(twoPi * root * ratio * t + ratio) * (0.6 + 0.4 * env);
        const float w = noise.next();
        hp = 0.7f * (hp + w - prev); // crude high-pass for a hat
        prev = w;
        const double hat = 0.08 * std::exp(-beat * 60.0) * hp;
        const double side = 0.04 * std::sin(twoPi * root * 3.0 * t + 0.3);
        s.l[i] = static_cast<float>(bass + chord + hat + side);
        s.r[i] = static_cast<float>(bass + chord - 0.5 * hat - side);
    }
    return s;
}

// Runs the engine over a whole signal in chunks of up to 256 frames.
template <class Fn> void runBlocks(Stereo& io, int channels, Fn&& processChunk, int chunk = 256) {
    const int n = static_cast<int>(io.size());
    for (int f0 = 0; f0 < n; f0 += chunk) {
        const int len = std::min(chunk, n - f0);
        float* ch[2] = {io.l.data() + f0, io.r.data() + f0};
        processChunk(ch, channels, len);
    }
}

inline void runEngine(TolvaDSP& e, Stereo& io, int channels, const TolvaParams& p,
                      int chunk = 256) {
    runBlocks(
        io, channels, [&](float* const* ch, int nch, int len) { e.process(ch, ch, nch, len, p); },
        chunk);
}

inline void runReference(TolvaDSP& e, Stereo& io, int channels, const TolvaParams& p,
                         int chunk = 256) {
    runBlocks(
        io, channels,
        [&](float* const* ch, int nch, int len) {
            TolvaDSPTestSeam::processReference(e, ch, ch, nch, len, p);
        },
        chunk);
}

inline double rms(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, v.size());
    double acc = 0.0;
    for (size_t i = from; i < to; ++i)
        acc += static_cast<double>(v[i]) * v[i];
    return to > from ? std::sqrt(acc / static_cast<double>(to - from)) : 0.0;
}

// Amplitude of the f Hz component (single-bin Goertzel, rectangular window).
inline double toneAmplitude(const std::vector<float>& v, double f, double rate, size_t from = 0) {
    const double w = 2.0 * std::numbers::pi * f / rate;
    std::complex<double> acc = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        acc += static_cast<double>(v[i]) * std::polar(1.0, -w * static_cast<double>(i - from));
    return 2.0 * std::abs(acc) / static_cast<double>(v.size() - from);
}

} // namespace zk::test
