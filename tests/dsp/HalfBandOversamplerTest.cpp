#include "dsp/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using zk::HalfBandOversampler;

TEST(HalfBandOversampler, ImpulseGivesProductOfChainCoefficients) {
    HalfBandOversampler os;
    float first = 0, second = 0;
    os.upsample(1.0f, first, second);
    float prodA = 1.0f, prodB = 1.0f;
    for (int i = 0; i < 6; ++i) {
        prodA *= zk::kHalfBandChainA[i];
        prodB *= zk::kHalfBandChainB[i];
    }
    EXPECT_EQ(first, prodA);
    EXPECT_EQ(second, prodB);
}

TEST(HalfBandOversampler, ConstantSettlesToOneThroughUpAndDown) {
    HalfBandOversampler os;
    float first = 0, second = 0, y = 0;
    for (int n = 0; n < 4000; ++n) {
        os.upsample(1.0f, first, second);
        y = os.downsample(first, second);
    }
    EXPECT_NEAR(first, 1.0f, 1e-5f);
    EXPECT_NEAR(second, 1.0f, 1e-5f);
    EXPECT_NEAR(y, 1.0f, 1e-5f);
}

TEST(HalfBandOversampler, FirstFrameAfterClearUsesZeroHeldSample) {
    HalfBandOversampler os;
    os.heldOdd = 0.7f;
    os.downB[0].xMem = 0.3f;
    os.clear();
    // Chain B starts from heldOdd = 0 with zero state, so only chain A contributes.
    float prodA = 1.0f;
    for (float c : zk::kHalfBandChainA)
        prodA *= c;
    EXPECT_EQ(os.downsample(1.0f, 123.0f), prodA * 0.5f);
    EXPECT_EQ(os.heldOdd, 123.0f);
}

// Response of the up/down round trip to a host-rate sine, measured after settling:
// gain and delay in host samples.
struct RoundTrip {
    double gain, delay;
};

RoundTrip roundTrip(double cyclesPerSample) {
    HalfBandOversampler os;
    const double w = 2.0 * std::numbers::pi * cyclesPerSample;
    double sumI = 0, sumQ = 0;
    const int settle = 2000, len = 8000;
    for (int n = 0; n < settle + len; ++n) {
        float a = 0, b = 0;
        os.upsample(static_cast<float>(std::sin(w * n)), a, b);
        const double y = os.downsample(a, b);
        if (n >= settle) {
            sumI += y * std::sin(w * n);
            sumQ += y * std::cos(w * n);
        }
    }
    const double gain = 2.0 * std::hypot(sumI, sumQ) / len;
    const double phase = std::atan2(-sumQ, sumI); // output lags by phase
    return {gain, phase / w};
}

TEST(HalfBandOversampler, RoundTripIsFlatInThePassBandWithSmallDelay) {
    for (double f : {0.005, 0.02, 0.1, 0.2}) {
        const RoundTrip r = roundTrip(f);
        EXPECT_NEAR(r.gain, 1.0, 2e-3) << f;
    }
    // About four host samples of delay in the low band (the plug-in does not report it).
    for (double f : {0.001, 0.005, 0.02}) {
        const RoundTrip r = roundTrip(f);
        EXPECT_NEAR(r.delay, 3.97, 0.03) << f;
    }
}

TEST(HalfBandOversampler, UpsamplerRejectsTheImage) {
    // A host tone at f appears at the oversampled rate at f/2 and its image at 1/2 - f/2 (in
    // oversampled cycles); correlate the oversampled stream against both.
    HalfBandOversampler os;
    const double f = 0.1; // host cycles per sample
    const double w = 2.0 * std::numbers::pi * f;
    double tI = 0, tQ = 0, iI = 0, iQ = 0;
    for (int n = 0; n < 10000; ++n) {
        float a = 0, b = 0;
        os.upsample(static_cast<float>(std::sin(w * n)), a, b);
        if (n < 2000) continue;
        for (int k = 0; k < 2; ++k) {
            const double m = 2.0 * n + k;
            const double y = k == 0 ? a : b;
            tI += y * std::sin(w / 2 * m);
            tQ += y * std::cos(w / 2 * m);
            iI += y * std::sin((std::numbers::pi - w / 2) * m);
            iQ += y * std::cos((std::numbers::pi - w / 2) * m);
        }
    }
    const double rejectionDb = 20.0 * std::log10(std::hypot(iI, iQ) / std::hypot(tI, tQ));
    EXPECT_LT(rejectionDb, -80.0);
}

// The resamplers' share of the delay that hosts add to the reported latency (PathDelay.h).
TEST(HalfBandOversampler, ImpulseThroughUpAndDownPeaksFiveFramesLate) {
    zk::HalfBandOversampler os;
    int peak = 0;
    float peakValue = 0.0f;
    for (int n = 0; n < 64; ++n) {
        float first = 0, second = 0;
        os.upsample(n == 0 ? 1.0f : 0.0f, first, second);
        const float y = os.downsample(first, second);
        if (std::fabs(y) > std::fabs(peakValue)) {
            peak = n;
            peakValue = y;
        }
    }
    EXPECT_EQ(peak, 5);
}

} // namespace
