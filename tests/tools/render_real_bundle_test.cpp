// `tolvalite render` through the real TolvaLite bundle: with the knobs at 0 the output lines
// up with the input once the reported latency is compensated.
#include "AudioTestFiles.h"
#include "ToolRun.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zk::test {
namespace {

// Frames of delay the resampling filters add beyond the reported latency (5 at any rate).
constexpr int kUnreportedResamplerDelay = 8;

struct RoundTrip {
    int rate, channels, block;
};

class RenderRealBundle : public testing::TestWithParam<RoundTrip> {};

// Lag (output relative to input) at which their cross-correlation peaks, within ±maxLag.
int correlationPeakLag(const std::vector<float>& in, const std::vector<float>& out, int maxLag) {
    int best = 0;
    double bestValue = -INFINITY;
    const auto n = static_cast<int>(in.size());
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (int k = std::max(0, -lag); k < std::min(n, n - lag); ++k)
            sum += double(in[k]) * double(out[k + lag]);
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

TEST_P(RenderRealBundle, KnobsAtZeroLineUpWithInput) {
#ifndef ZK_HAVE_REAL_BUNDLE
    GTEST_SKIP() << "the TolvaLite bundle is not part of this build";
#endif
    const RoundTrip& p = GetParam();
    TempDir dir;
    const Audio in = makeNoise(p.rate, p.channels, p.rate / 2, 0.25f, 3);
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    const ToolResult r = runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--block",
                                  std::to_string(p.block), "--bundle", ZK_REAL_BUNDLE},
                                 dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio out = readAudio(dir.file("out.wav"));
    EXPECT_EQ(out.rate, p.rate);
    ASSERT_EQ(out.channels.size(), size_t(p.channels));
    ASSERT_EQ(out.frames(), in.frames());
    // The unit reports its limiter's look-ahead as latency; the engine's 2x resampling filters
    // add a few samples it does not report. Uncompensated output would peak at the full
    // look-ahead (247 frames at 48 kHz), compensating twice at minus that.
    for (int c = 0; c < p.channels; ++c) {
        const int lag = correlationPeakLag(in.channels[c], out.channels[c], 600);
        EXPECT_GE(lag, 0) << "channel " << c;
        EXPECT_LE(lag, kUnreportedResamplerDelay) << "channel " << c;
    }
    EXPECT_NE(r.out.find("meter"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(RatesAndLayouts, RenderRealBundle,
                         testing::Values(RoundTrip{48000, 2, 512}, RoundTrip{44100, 1, 333},
                                         RoundTrip{96000, 2, 4096}));

} // namespace
} // namespace zk::test
