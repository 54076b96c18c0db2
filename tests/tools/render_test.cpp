// `tolvalite render` against the delay-only test unit, whose output is known to the sample:
// latency compensation, block handling, knob passing, output formats, the demo, Ctrl-C.
#include "AudioTestFiles.h"
#include "SummaryText.h"
#include "ToolRun.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace zk::test {
namespace {

const std::string kDelayBundle = ZK_TEST_DELAY_BUNDLE;

std::vector<std::string> renderArgs(std::vector<std::string> args) {
    args.insert(args.begin(), "render");
    args.push_back("--bundle");
    args.push_back(kDelayBundle);
    return args;
}

std::string latencyEnv(int frames) {
    return "ZK_TEST_UNIT_LATENCY=" + std::to_string(frames);
}

struct AlignCase {
    int latency, block, channels, rate;
    int64_t frames;
    float bass; // the unit's gain is 1 + BASS
};

class RenderAlignment : public testing::TestWithParam<AlignCase> {};

// The output must equal the input sample for sample (times the gain): the latency is removed
// from the front and the tail is flushed, for any latency, block size and length.
TEST_P(RenderAlignment, OutputLinesUpWithInputExactly) {
    const AlignCase& p = GetParam();
    TempDir dir;
    const Audio in = makeNoise(p.rate, p.channels, p.frames, 0.4f);
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    char bass[16];
    std::snprintf(bass, sizeof bass, "%g", static_cast<double>(p.bass));
    const ToolResult r = runTool(renderArgs({dir.file("in.wav"), dir.file("out.wav"), "--block",
                                             std::to_string(p.block), "--bass", bass}),
                                 dir.path(), {latencyEnv(p.latency)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const Audio out = readAudio(dir.file("out.wav"));
    ASSERT_EQ(out.channels.size(), size_t(p.channels));
    EXPECT_EQ(out.rate, p.rate);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(out.frames(), p.frames);
    const float gain = 1.0f + p.bass;
    for (int c = 0; c < p.channels; ++c)
        for (int64_t k = 0; k < p.frames; ++k)
            ASSERT_EQ(out.channels[c][k], in.channels[c][k] * gain)
                << "channel " << c << " frame " << k;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

INSTANTIATE_TEST_SUITE_P(
    LatencyBlockAndLength, RenderAlignment,
    testing::Values(AlignCase{100, 512, 2, 44100, 10000, 0},  // typical
                    AlignCase{0, 512, 1, 48000, 3000, 0},     // no latency
                    AlignCase{1000, 64, 2, 96000, 777, 0},    // latency beyond a block and the file
                    AlignCase{300, 1, 1, 8000, 50, 0},        // one-frame blocks, tiny file
                    AlignCase{37, 4096, 2, 22050, 12288, 0},  // length a multiple of the block
                    AlignCase{247, 512, 2, 48000, 5000, 1})); // a knob reaches the unit

struct FormatCase {
    const char* name;
    std::vector<std::string> extra;
    int format;
    float tolerance; // against the rendered floats
};

class RenderOutputFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RenderOutputFormat, ContainerFollowsExtensionAndFormatOption) {
    const FormatCase& p = GetParam();
    TempDir dir;
    const Audio in = makeNoise(44100, 2, 4000, 0.5f);
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    std::vector<std::string> args{dir.file("in.wav"), dir.file(p.name)};
    args.insert(args.end(), p.extra.begin(), p.extra.end());
    const ToolResult r = runTool(renderArgs(args), dir.path(), {latencyEnv(64)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio out = readAudio(dir.file(p.name));
    EXPECT_EQ(out.format, p.format) << std::hex << out.format;
    ASSERT_EQ(out.frames(), in.frames());
    float worst = 0;
    for (int c = 0; c < 2; ++c)
        for (int64_t k = 0; k < in.frames(); ++k)
            worst = std::max(worst, std::fabs(out.channels[c][k] - in.channels[c][k]));
    EXPECT_LE(worst, p.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, RenderOutputFormat,
    testing::Values(
        FormatCase{"out.aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0},
        FormatCase{"out.caf", {}, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 0},
        FormatCase{"out.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2e-7f},
        FormatCase{"out.wav", {"--format", "pcm16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4e-5f},
        FormatCase{"OUT.WAV", {"--format", "pcm24"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2e-7f}));

// Integer output clips a full-scale sample instead of wrapping it to the other extreme.
TEST(RenderPcm, FullScaleClipsInsteadOfWrapping) {
    TempDir dir;
    Audio in;
    in.rate = 48000;
    in.channels = {std::vector<float>(1000, 1.0f)};
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    const ToolResult r = runTool(
        renderArgs({dir.file("in.wav"), dir.file("out.wav"), "--format", "pcm16", "--bass", "0.5"}),
        dir.path(), {latencyEnv(0)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio out = readAudio(dir.file("out.wav"));
    ASSERT_EQ(out.frames(), 1000);
    EXPECT_GT(*std::min_element(out.channels[0].begin(), out.channels[0].end()), 0.99f);
}

double peakDb(const std::vector<float>& x, size_t from, size_t to) {
    float peak = 0;
    for (size_t k = from; k < to; ++k)
        peak = std::max(peak, std::fabs(x[k]));
    return 20 * std::log10(std::max(peak, 1e-12f));
}

// The demo through an exact delay comes back as the demo itself: its length, rate, layout and
// the promised content can be checked, and a second run gives the same samples.
TEST(RenderDemo, WritesTheDeterministicDemoAndASummary) {
    TempDir dir;
    const ToolResult r =
        runTool(renderArgs({"--demo", dir.file("demo.wav")}), dir.path(), {latencyEnv(247)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio out = readAudio(dir.file("demo.wav"));
    ASSERT_EQ(out.channels.size(), 2u);
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.frames(), 26 * 48000);
    for (const char* word : {"built-in demo", "48000 Hz stereo", "input", "output", "LUFS", "dBFS",
                             "dBTP", "meter", "latency 247 frames"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word << " missing from\n" << r.out;

    // Through an identity unit the input and output figures agree, and the meter range is the
    // unit's per-block readings: silence-clamped -20 dB up to the loudest block.
    EXPECT_EQ(summaryFigures(r.out, "input"), summaryFigures(r.out, "output")) << r.out;
    const std::vector<double> meter = summaryFigures(r.out, "meter");
    ASSERT_EQ(meter.size(), 2u) << r.out;
    EXPECT_EQ(meter[0], -20.0);
    EXPECT_GT(meter[1], -3.0);
    EXPECT_LE(meter[1], -0.5);

    const auto& left = out.channels[0];
    const auto& right = out.channels[1];
    const double loud = std::max(peakDb(left, 0, left.size()), peakDb(right, 0, right.size()));
    EXPECT_GT(loud, -3.0) << "drum transients near full scale";
    EXPECT_LT(loud, 0.0);
    // Bars 8 and 9 (16 s to 20 s) are the quiet passage, after a 50 ms fade.
    const size_t q0 = 16 * 48000 + 2400, q1 = 20 * 48000;
    EXPECT_LT(std::max(peakDb(left, q0, q1), peakDb(right, q0, q1)), -60.0);
    EXPECT_GT(peakDb(left, q0, q1), -90.0) << "quiet, not silent";
    EXPECT_NE(left, right) << "a stereo image";

    const ToolResult again =
        runTool(renderArgs({"--demo", dir.file("again.wav")}), dir.path(), {latencyEnv(0)});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const Audio second = readAudio(dir.file("again.wav"));
    EXPECT_TRUE(second.channels == out.channels) << "same samples on every run";
}

// A Ctrl-C in the middle of a render stops it and leaves neither output nor temporary file.
TEST(RenderInterrupt, CtrlCLeavesNoFileBehind) {
    TempDir dir;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 2, 48000, 0.3f)));
    const ToolResult r = runTool(renderArgs({dir.file("in.wav"), dir.file("out.wav")}), dir.path(),
                                 {latencyEnv(10), "ZK_TEST_UNIT_RAISE_AT=20"});
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.wav"});
}

// An existing output is replaced whole, and only when the render succeeds.
TEST(RenderOutput, ReplacesAnExistingFileOnlyOnSuccess) {
    TempDir dir;
    const Audio first = makeNoise(48000, 1, 2000, 0.2f, 7);
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), first));
    ASSERT_TRUE(writeAudio(dir.file("out.wav"), makeNoise(48000, 2, 10, 0.1f)));

    const ToolResult failed = runTool(renderArgs({dir.file("in.wav"), dir.file("out.wav")}),
                                      dir.path(), {"ZK_TEST_UNIT_FAIL_RENDER_AT=2"});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_EQ(readAudio(dir.file("out.wav")).frames(), 10) << "old file kept after a failure";

    const ToolResult ok =
        runTool(renderArgs({dir.file("in.wav"), dir.file("out.wav")}), dir.path());
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    const Audio out = readAudio(dir.file("out.wav"));
    EXPECT_EQ(out.channels, first.channels);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// A unit without a readable meter still renders; the summary names the failing call.
TEST(RenderSummary, MeterReadFailureIsReportedNotFatal) {
    TempDir dir;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 1, 2000, 0.2f)));
    const ToolResult r = runTool(renderArgs({dir.file("in.wav"), dir.file("out.wav")}), dir.path(),
                                 {"ZK_TEST_UNIT_NO_METER=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("meter    unavailable, AudioUnitGetParameter failed: error -10878"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(readAudio(dir.file("out.wav")).frames(), 2000);
}

} // namespace
} // namespace zk::test
