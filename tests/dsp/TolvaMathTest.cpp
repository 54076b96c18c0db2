/*
 * Compares the fast math routines with the standard library, first one value at a time and then as
 * batches in each supported lane width. Errors are counted in units in the last place where
 * relative accuracy matters, and as absolute differences for the hum sines. Sweeps cover the
 * ordinary range, while short lists of chosen values cover the edges, infinities and NaN.
 */
#include "dsp/TolvaMath.h"

#include "dsp/TestSeams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Distance in units in the last place between two finite floats of the same sign.
int64_t ulps(float a, float b) {
    // Maps float bit patterns onto one ordered integer line: positive floats keep their bits and
    // negative ones count downwards from 0. Both zeros land on 0, so they compare as equal. The
    // 64-bit result keeps the subtraction from overflowing.
    const auto key = [](float f) {
        const int32_t i = std::bit_cast<int32_t>(f);
        return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
    };
    return std::llabs(key(a) - key(b));
}

TEST(TolvaFastMath, TanhIsWithinAFewUlpsEverywhere) {
    // The sweep has about 65,000 points, so it records the worst error and checks it once after
    // the loop instead of reporting each point.
    int64_t worst = 0;
    float worstAt = 0.0f;
    for (float x = -12.0f; x <= 12.0f; x += 0.00037f) {
        const int64_t u = ulps(zk::FastMath::tanh(x), std::tanh(x));
        if (u > worst) {
            worst = u;
            worstAt = x;
        }
    }
    // These values sit on both sides of 0.5 and 9, and reach far into the tiny and saturated
    // ranges that the sweep's even steps miss.
    for (float x : {1e-30f, 1e-12f, 1e-7f, 3e-4f, 0.4999999f, 0.5f, 0.5000001f, 8.999f, 9.0f, 20.0f,
                    1e30f, std::numeric_limits<float>::infinity()}) {
        EXPECT_LE(ulps(zk::FastMath::tanh(x), std::tanh(x)), 4) << x;
        // Odd symmetry has to be exact, not merely within the error limit.
        EXPECT_EQ(zk::FastMath::tanh(-x), -zk::FastMath::tanh(x)) << x;
    }
    EXPECT_LE(worst, 4) << "at " << worstAt;
    EXPECT_TRUE(std::isnan(zk::FastMath::tanh(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(zk::FastMath::tanh(0.0f), 0.0f);
}

TEST(TolvaFastMath, LogAndPowersMatchTheLibrary) {
    // Multiplying by a constant spaces the points evenly in the logarithm, about 190 per decade,
    // so tiny inputs are tested as densely as large ones.
    for (float x = 1e-12f; x < 1e6f; x *= 1.0123f)
        ASSERT_LE(ulps(zk::FastMath::log10(x), std::log10(x)), 2) << x;
    // Near a ratio of 1 the result is close to 0 dB, where a float step is very small: 1.000001
    // gives about 4.3e-6 dB. The limit of 2 ulps therefore demands relative accuracy there as
    // well.
    for (double r : {1e-12, 0.001, 0.5, 0.999999, 1.0, 1.000001, 2.0, 1e9})
        EXPECT_LE(ulps(zk::FastMath::powerRatioDb(r), static_cast<float>(10.0 * std::log10(r))), 2)
            << r;
    for (float x = -3.0f; x <= 3.0f; x += 0.00071f)
        ASSERT_LE(ulps(zk::FastMath::pow10(x), std::pow(10.0f, x)), 1) << x;
}

TEST(TolvaFastMath, HumSinesMatchTheLibrary) {
    // Runs slightly past a full turn (about 6.2832). The tolerance is absolute because near a zero
    // crossing even a harmless error would be many ulps.
    for (double phase = 0.0; phase <= 6.3; phase += 0.000654) {
        float a, b, fa, fb;
        zk::LibraryMath::hum(phase, a, b);
        zk::FastMath::hum(phase, fa, fb);
        ASSERT_NEAR(fa, a, 1e-7) << phase;
        ASSERT_NEAR(fb, b, 1e-7) << phase;
    }
}

// The vector path's batches, in every lane width the processor runs.
TEST(TolvaFastMath, BatchesMatchTheLibrary) {
    constexpr int n = 64;
    float x[n], lib[n], fast[n], lib3[n], fast3[n];
    double r[n], ph[n];
    // Each lane width brings its own set of batch functions, and the trace names the width in a
    // failure message.
    for (zk::SimdLanes lanes : zk::TolvaDSPTestSeam::supportedLanes()) {
        SCOPED_TRACE(zk::simdLanesName(lanes));
        const zk::FastBatches batches = zk::TolvaDSPTestSeam::fastBatches(lanes);
        for (float start : {1e-12f, 1e-6f, 0.01f, 0.5f, 3.0f}) {
            for (int i = 0; i < n; ++i) {
                // Each start value covers a factor of about 24 (1 + 0.37 * 63), so the five starts
                // together reach from 1e-12 to about 73.
                x[i] = start * (1.0f + 0.37f * static_cast<float>(i));
                r[i] = static_cast<double>(start) * (0.2 + 0.5 * i);
                // The last phase is a full turn, and the round with start 3 shifts all phases by
                // 1e-9 so that the end lies just beyond it.
                ph[i] = 6.283185307179586 * i / (n - 1) + (start > 1.0f ? 1e-9 : 0.0);
            }
            zk::LibraryMath::log10Batch(x, lib, n);
            batches.log10(x, fast, n);
            for (int i = 0; i < n; ++i)
                ASSERT_LE(ulps(fast[i], lib[i]), 2) << x[i];
            zk::LibraryMath::powerRatioDbBatch(r, lib, n);
            batches.powerRatioDb(r, fast, n);
            for (int i = 0; i < n; ++i)
                ASSERT_LE(ulps(fast[i], lib[i]), 2) << r[i];
            // x is reused for exponents, whose spread grows with start: nearly constant at -2.6
            // for 1e-12, and from -2.6 to about 1.32 for 3.
            for (int i = 0; i < n; ++i)
                x[i] = -2.6f + 0.083f * static_cast<float>(i) * start / (start + 1.0f);
            zk::LibraryMath::pow10Batch(x, lib, n);
            batches.pow10(x, fast, n);
            for (int i = 0; i < n; ++i)
                ASSERT_LE(ulps(fast[i], lib[i]), 1) << x[i];
            zk::LibraryMath::humBatch(ph, lib, lib3, n);
            batches.hum(ph, fast, fast3, n);
            for (int i = 0; i < n; ++i) {
                ASSERT_NEAR(fast[i], lib[i], 1e-7) << ph[i];
                ASSERT_NEAR(fast3[i], lib3[i], 1e-7) << ph[i];
            }
        }
        // tanh over its whole range, both signs, both branches, saturation, NaN.
        for (float x0 = -12.0f; x0 < 12.0f; x0 += 0.00037f * n) {
            for (int i = 0; i < n; ++i)
                fast[i] = x[i] = x0 + 0.00037f * static_cast<float>(i);
            // This batch works in place, so x keeps the inputs for the comparison.
            batches.tanh(fast, n);
            for (int i = 0; i < n; ++i)
                ASSERT_LE(ulps(fast[i], std::tanh(x[i])), 4) << x[i];
        }
        // Small, large, signed and NaN inputs stand next to each other, so lanes of one vector
        // need different treatment at the same time.
        const float special[16] = {1e-30f,
                                   -1e-12f,
                                   3e-4f,
                                   0.4999999f,
                                   0.5f,
                                   -0.5000001f,
                                   8.999f,
                                   9.0f,
                                   -20.0f,
                                   1e30f,
                                   -0.0f,
                                   0.0f,
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(),
                                   1.0f};
        std::copy(special, special + 16, fast);
        batches.tanh(fast, 16);
        for (int i = 0; i < 16; ++i) {
            // A NaN has no meaningful distance in ulps, so it is checked separately.
            if (std::isnan(special[i]))
                EXPECT_TRUE(std::isnan(fast[i]));
            else
                EXPECT_LE(ulps(fast[i], std::tanh(special[i])), 4) << special[i];
        }
    }
}

} // namespace
