#include "dsp/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using zk::Analog2;
using zk::Biquad;
using zk::BiquadCoeffs;

constexpr double kPi = std::numbers::pi;

double digitalDb(const BiquadCoeffs& c, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z1 * z1;
    const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z1 * z1;
    return 20.0 * std::log10(std::abs(num / den));
}

double analogDb(const Analog2& p, double f) {
    const std::complex<double> s(0.0, 2.0 * kPi * f);
    const std::complex<double> num = p.num2 * s * s + p.num1 * s + p.num0;
    const std::complex<double> den = p.den2 * s * s + p.den1 * s + p.den0;
    return 20.0 * std::log10(std::abs(num / den));
}

// The engine's prototypes (loudness shelf and high-pass, bass band-pass and low-pass, air shelf).
const Analog2 kShelf{1.5848931924611136, 21013.05673349919, 140441404.36079165, 1,
                     16691.264261281587, 140441404.36079165};
const Analog2 kHighPass38{1, 0, 0, 1, 477.5220833456485, 57006.835020692124};
const Analog2 kBassBand{0, 331.95235649435523, 0, 1, 331.95235649435523, 140704.6333995143};
const Analog2 kBassLow{0, 0, 3412356.5040502395, 1, 3930.332936831486, 3412356.5040502395};

Analog2 airShelf(double g) {
    const double A = std::pow(10.0, 7.6 * g / 40.0);
    const double w1 = 50265.4824574367;
    return {A * A, A * std::sqrt(A) * w1 / 0.6, A * w1 * w1,
            1,     std::sqrt(A) * w1 / 0.6,     A * w1 * w1};
}

TEST(Biquad, DefaultSectionIsIdentity) {
    Biquad b;
    for (float x : {0.0f, 1.0f, -0.5f, 1e-30f, 3.25e7f, -1e-8f})
        EXPECT_EQ(b.processSample(x), x);
}

TEST(Biquad, StepIsTransposedDirectFormTwo) {
    // The section must realise (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2):
    // compare with the direct form on a pseudo-random input.
    Biquad b;
    b.setCoeffs({0.3, -0.2, 0.1, -1.1, 0.4});
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    unsigned s = 12345;
    for (int n = 0; n < 200; ++n) {
        s = s * 1664525u + 1013904223u;
        const float x = static_cast<float>(static_cast<int>(s >> 8) - (1 << 23)) / (1 << 23);
        const double y = 0.3 * x - 0.2 * x1 + 0.1 * x2 + 1.1 * y1 - 0.4 * y2;
        EXPECT_NEAR(b.processSample(x), y, 1e-6) << n;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
}

TEST(MatchedDesign, ShelfExample) {
    const BiquadCoeffs c = zk::matchedCoeffs(kShelf, 96000, 1681);
    EXPECT_NEAR(c.b0, 1.56, 0.005);
    EXPECT_NEAR(c.b1, -2.90, 0.005);
    EXPECT_NEAR(c.b2, 1.36, 0.005);
    EXPECT_NEAR(c.a1, -1.83, 0.005);
    EXPECT_NEAR(c.a2, 0.84, 0.005);
    // Exact at the three match points; the match frequency is the single-precision ratio.
    const double fm = 96000.0 * static_cast<double>(static_cast<float>(1681.0 / 96000.0));
    EXPECT_NEAR(digitalDb(c, 0, 96000), 0.0, 1e-9);
    EXPECT_NEAR(digitalDb(c, fm, 96000), analogDb(kShelf, fm), 1e-9);
    EXPECT_NEAR(digitalDb(c, 48000, 96000), analogDb(kShelf, 48000), 1e-9);
    EXPECT_NEAR(digitalDb(c, fm, 96000), 2.0, 0.01);
    EXPECT_NEAR(digitalDb(c, 48000, 96000), 4.0, 0.01);
}

TEST(MatchedDesign, CriticallyDampedHighPassExample) {
    const BiquadCoeffs c = zk::matchedCoeffs(kHighPass38, 96000, 38);
    EXPECT_NEAR(digitalDb(c, 38, 96000), -6.02, 0.005);
    EXPECT_LT(c.b0, 1.0);
    EXPECT_GT(c.b0, 0.99);
    EXPECT_DOUBLE_EQ(c.b2, c.b0);
    EXPECT_DOUBLE_EQ(c.b1, -2.0 * c.b0);
    // Double pole at exp(-w0 T).
    const double e = std::exp(-std::sqrt(57006.835020692124) / 96000.0);
    EXPECT_NEAR(c.a1, -2.0 * e, 1e-12);
    EXPECT_NEAR(c.a2, e * e, 1e-12);
}

struct ResponseCase {
    const char* name;
    Analog2 proto;
    double fs;
    double fMatch;
    std::vector<double> freqs;
    double tolDb;
};

TEST(MatchedDesign, FollowsAnalogPrototypeOverFrequency) {
    const std::vector<ResponseCase> cases = {
        {"loudness shelf", kShelf, 96000, 1681, {20, 100, 500, 1681, 5000, 10000, 20000}, 0.05},
        {"loudness high-pass", kHighPass38, 96000, 38, {20, 38, 80, 200, 1000, 10000}, 0.05},
        {"bass band", kBassBand, 96000, 59.7, {20, 40, 59.7, 100, 200, 1000}, 0.05},
        {"bass low-pass", kBassLow, 96000, 294, {20, 100, 294, 600, 2000}, 0.1},
        {"air shelf full", airShelf(1.0), 96000, 8000, {100, 1000, 4000, 8000, 15000, 20000}, 0.1},
        {"air shelf 44.1k", airShelf(0.5), 88200, 8000, {100, 2000, 8000, 16000, 20000}, 0.1},
        {"shelf at 16k", kShelf, 16000, 1681, {50, 500, 1681, 3000}, 0.2},
    };
    for (const ResponseCase& rc : cases) {
        const BiquadCoeffs c = zk::matchedCoeffs(rc.proto, rc.fs, rc.fMatch);
        for (double f : rc.freqs)
            EXPECT_NEAR(digitalDb(c, f, rc.fs), analogDb(rc.proto, f), rc.tolDb)
                << rc.name << " at " << f << " Hz";
        EXPECT_LT(std::abs(c.a2), 1.0) << rc.name;
        EXPECT_LT(std::abs(c.a1), 1.0 + c.a2) << rc.name;
    }
}

TEST(MatchedDesign, MatchFrequencyIsClampedToItsRange) {
    struct Clamp {
        double asked, used;
    };
    for (const Clamp& k : {Clamp{47000, 0.46 * 96000}, Clamp{100000, 0.46 * 96000},
                           Clamp{50, 0.002 * 96000}, Clamp{0, 0.002 * 96000}}) {
        const BiquadCoeffs a = zk::matchedCoeffs(kShelf, 96000, k.asked);
        const BiquadCoeffs b = zk::matchedCoeffs(kShelf, 96000, k.used);
        EXPECT_EQ(a.b0, b.b0) << k.asked;
        EXPECT_EQ(a.b1, b.b1) << k.asked;
        EXPECT_EQ(a.b2, b.b2) << k.asked;
    }
}

TEST(MatchedDesign, PolesAboveNinetyFivePercentOfNyquistAreLimited) {
    const double fs = 16000;
    const double w0 = 2.0 * kPi * 7900; // above 0.95 * 8000 Hz
    const double zeta = 0.3;
    const Analog2 peak{1, 2 * zeta * w0 * 2, w0 * w0, 1, 2 * zeta * w0, w0 * w0};
    const BiquadCoeffs c = zk::matchedCoeffs(peak, fs, 1000);
    const double wp = 0.95 * kPi * fs;
    const double e = std::exp(-zeta * wp / fs);
    EXPECT_NEAR(c.a2, e * e, 1e-12);
    EXPECT_NEAR(c.a1, -2.0 * e * std::cos(std::sqrt(1 - zeta * zeta) * wp / fs), 1e-12);
}

TEST(MatchedDesign, RedesignKeepsStateAndContinues) {
    Biquad running, reference;
    running.designMatched(kShelf, 96000, 1681);
    reference = running;
    for (int n = 0; n < 50; ++n) {
        const float x = std::sin(0.1f * static_cast<float>(n));
        running.processSample(x);
        reference.processSample(x);
    }
    running.designMatched(kBassBand, 96000, 59.7);
    EXPECT_EQ(running.s1, reference.s1);
    EXPECT_EQ(running.s2, reference.s2);
    // The next output is the new coefficients applied to the old state.
    const double expected = running.b0 * 0.25 + reference.s1;
    EXPECT_EQ(running.processSample(0.25f), static_cast<float>(expected));
}

TEST(FirstOrder, CornerAndEndsOfBand) {
    struct Case {
        bool highPass;
        double f, fs;
    };
    for (const Case& k :
         {Case{true, 17.7, 96000}, Case{true, 200, 96000}, Case{false, 900, 96000},
          Case{false, 28000, 96000}, Case{false, 9000, 88200}, Case{true, 200, 1536000}}) {
        const BiquadCoeffs c = k.highPass ? zk::firstOrderHighPassCoeffs(k.f, k.fs)
                                          : zk::firstOrderLowPassCoeffs(k.f, k.fs);
        EXPECT_NEAR(digitalDb(c, k.f, k.fs), -3.0103, 1e-6) << k.f;
        const double t = std::tan(kPi * k.f / k.fs);
        EXPECT_DOUBLE_EQ(c.a1, (t - 1.0) / (t + 1.0)) << k.f;
        if (k.highPass) {
            EXPECT_NEAR(digitalDb(c, k.fs / 2, k.fs), 0.0, 1e-9);
            EXPECT_DOUBLE_EQ(c.b0 + c.b1, 0.0);
        } else {
            EXPECT_NEAR(digitalDb(c, 0, k.fs), 0.0, 1e-9);
            EXPECT_EQ(c.b0, c.b1);
        }
        EXPECT_EQ(c.b2, 0.0);
        EXPECT_EQ(c.a2, 0.0);
    }
}

TEST(FirstOrder, CornerAtOrAboveNyquistStaysAStableLowPass) {
    // Host 8 kHz runs the engine at 16 kHz: the 28 kHz and 9 kHz corners lie beyond Nyquist.
    for (double f : {9000.0, 28000.0, 7999.0, 7200.0}) {
        const BiquadCoeffs c = zk::firstOrderLowPassCoeffs(f, 16000);
        EXPECT_LT(std::abs(c.a1), 1.0) << f;
        EXPECT_GT(c.b0, 0.0) << f;
        EXPECT_NEAR(digitalDb(c, 0, 16000), 0.0, 1e-9) << f;
        const BiquadCoeffs limit = zk::firstOrderLowPassCoeffs(0.45 * 16000, 16000);
        EXPECT_EQ(c.a1, limit.a1) << f;
    }
    const BiquadCoeffs hp = zk::firstOrderHighPassCoeffs(28000, 16000);
    EXPECT_LT(std::abs(hp.a1), 1.0);
}

} // namespace
