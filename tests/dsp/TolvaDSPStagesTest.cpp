#include "dsp/TolvaDSPStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(TolvaSideDelay, InterpolatesAndWrapsInsideTheLine) {
    std::vector<float> line(8);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = 10.0f * static_cast<float>(i);
    const struct {
        int write;
        float delay, want;
    } cases[] = {
        {6, 2.25f, 37.5f}, // plain fractional read
        {6, 0.0f, 60.0f},  // no delay reads the sample just written
        {1, 3.5f, 55.0f},  // wraps around the start: position 5.5
        {0, 0.5f, 35.0f},  // between the last and the first sample: 70 -> 0
        {7, 7.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(zk::readSideDelay(line.data(), 8, c.write, c.delay), c.want)
            << c.write << " - " << c.delay;
}

TEST(TolvaSideDelay, PositionRoundingToTheLengthReadsTheStart) {
    // 0 - 1e-5 + 2884 rounds to exactly 2884.0f in single precision: one index past the end.
    std::vector<float> line(2884, 0.25f);
    line[0] = 1.0f;
    line[1] = 2.0f;
    const float n = static_cast<float>(line.size());
    ASSERT_EQ(-1e-5f + n, n);
    EXPECT_EQ(zk::readSideDelay(line.data(), 2884, 0, 1e-5f), 1.0f);
    // Same at a later write index.
    ASSERT_EQ(static_cast<float>(100) - 100.00001f + n, n);
    EXPECT_EQ(zk::readSideDelay(line.data(), 2884, 100, 100.00001f), 1.0f);
}

TEST(TolvaSideDelay, NonFiniteDelayReadsInsideTheLine) {
    std::vector<float> line(16, 0.5f);
    for (float delay :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        for (int write : {0, 7, 15})
            EXPECT_EQ(zk::readSideDelay(line.data(), 16, write, delay), 0.5f) << delay;
    }
}

TEST(TolvaNoise, XorshiftAndScaling) {
    EXPECT_EQ(zk::xorshift32(1u), 270369u);
    EXPECT_EQ(zk::xorshift32(0u), 0u);
    EXPECT_EQ(zk::noiseSample(0x80000000u), -1.0f);
    EXPECT_EQ(zk::noiseSample(0x40000000u), 0.5f);
    EXPECT_EQ(zk::noiseSample(0u), 0.0f);
}

} // namespace
