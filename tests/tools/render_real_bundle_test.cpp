// `tolvalite render` through the real TolvaLite bundle: the output lines up with the input to
// the frame. The unit reports its limiter's look-ahead; the render compensates the resampling
// filters' delay too.
#include "AudioTestFiles.h"
#include "ToolRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zk::test {
namespace {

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
    // Uncompensated output would peak at the full delay (252 frames at 48 kHz), compensating
    // only the reported look-ahead at 5, compensating twice at minus the delay.
    for (int c = 0; c < p.channels; ++c)
        EXPECT_EQ(correlationPeakLag(in.channels[c], out.channels[c], 600), 0) << "channel " << c;
    EXPECT_NE(r.out.find("meter"), std::string::npos) << r.out;
}

// An impulse's peak comes out at the impulse's own frame, also at the rates' extremes (where
// the engine's delay is 5 frames, and 6 from about 400 kHz on).
TEST_P(RenderRealBundle, AnImpulsePeaksAtItsOwnFrame) {
#ifndef ZK_HAVE_REAL_BUNDLE
    GTEST_SKIP() << "the TolvaLite bundle is not part of this build";
#endif
    const RoundTrip& p = GetParam();
    TempDir dir;
    Audio in;
    in.rate = p.rate;
    in.channels.assign(size_t(p.channels), std::vector<float>(size_t(p.rate / 10)));
    const size_t at = in.channels[0].size() / 3;
    for (auto& ch : in.channels)
        ch[at] = 0.5f;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    const ToolResult r = runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--block",
                                  std::to_string(p.block), "--bundle", ZK_REAL_BUNDLE},
                                 dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio out = readAudio(dir.file("out.wav"));
    ASSERT_EQ(out.channels.size(), size_t(p.channels));
    for (const auto& ch : out.channels) {
        const auto peak = std::max_element(
            ch.begin(), ch.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(size_t(peak - ch.begin()), at) << p.rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndLayouts, RenderRealBundle,
                         testing::Values(RoundTrip{48000, 2, 512}, RoundTrip{44100, 1, 333},
                                         RoundTrip{96000, 2, 4096}, RoundTrip{8000, 1, 512},
                                         RoundTrip{768000, 2, 1024}));

} // namespace
} // namespace zk::test

namespace zk::test {
namespace {

struct GuardCase {
    const char* name;
    float amplitude;   // of a 997 Hz sine, 1 s at 48 kHz
    int nanSamples;    // NaN samples from 0.5 s on
    int64_t minFrames; // silenced frames the summary may report
    int64_t maxFrames;
};

class RenderRealBundleGuard : public testing::TestWithParam<GuardCase> {};

// The effect mutes a block whose output would not be finite. A short NaN burst costs a few
// hundred frames around it; a sine at 1e15 is silenced whole. Both are reported, with exit 0.
TEST_P(RenderRealBundleGuard, SilencedFramesAreReported) {
#ifndef ZK_HAVE_REAL_BUNDLE
    GTEST_SKIP() << "the TolvaLite bundle is not part of this build";
#endif
    const GuardCase& c = GetParam();
    TempDir dir;
    Audio in;
    in.rate = 48000;
    in.channels.assign(1, std::vector<float>(48000));
    for (size_t k = 0; k < 48000; ++k)
        in.channels[0][k] =
            c.amplitude * static_cast<float>(std::sin(2 * M_PI * 997 * double(k) / 48000.0));
    for (int k = 0; k < c.nanSamples; ++k)
        in.channels[0][size_t(24000 + k)] = NAN;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    const ToolResult r =
        runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--bundle", ZK_REAL_BUNDLE},
                dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto at = r.out.find("\n  silenced ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const long long silenced = std::atoll(r.out.c_str() + at + 12);
    EXPECT_GE(silenced, c.minFrames) << r.out;
    EXPECT_LE(silenced, c.maxFrames) << r.out;
    EXPECT_NE(r.err.find("tolvalite render: warning: the unit silenced " +
                         std::to_string(silenced) + " frames"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("-inf LUFS"), r.out.rfind("-inf LUFS")) << "at most the output's";
    EXPECT_EQ(r.out.find("  input          -inf"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderRealBundleGuard,
                         testing::Values(GuardCase{"NaNBurst", 0.5f, 10, 64, 2048},
                                         GuardCase{"FarBeyondFullScale", 1e15f, 0, 43200, 48000}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace zk::test
