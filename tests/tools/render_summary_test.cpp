// The summary of `tolvalite render`: levels measured on the finite samples with the others
// counted, true peaks that agree with libebur128 and with theory, the knobs as the unit holds
// them, and --no-summary.
#include "AudioTestFiles.h"
#include "SummaryText.h"
#include "ToolRun.h"

#include <cmath>
#include <ebur128.h>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace zk::test {
namespace {

ToolResult render(const TempDir& dir, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"render", dir.file("in.wav"), dir.file("out.wav"), "--bundle",
                                  ZK_TEST_DELAY_BUNDLE};
    args.insert(args.end(), extra.begin(), extra.end());
    return runTool(args, dir.path(), {"ZK_TEST_UNIT_LATENCY=64"});
}

Audio sine(int rate, int64_t frames, float amplitude, double hz, double phase = 0) {
    Audio audio;
    audio.rate = rate;
    audio.channels.assign(2, std::vector<float>(size_t(frames)));
    for (int64_t k = 0; k < frames; ++k) {
        const auto v = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * hz * double(k) / rate + phase));
        audio.channels[0][size_t(k)] = audio.channels[1][size_t(k)] = v;
    }
    return audio;
}

struct NonFiniteCase {
    const char* name;
    float value;
};

class RenderSummaryNonFinite : public testing::TestWithParam<NonFiniteCase> {};

// Ten bad samples in a -6 dBFS sine: the figures stay those of the sine, and the summary and
// stderr say how many samples were left out.
TEST_P(RenderSummaryNonFinite, LevelsOfTheFiniteSamplesAndACount) {
    TempDir dir;
    Audio clean = sine(48000, 48000, 0.5f, 997);
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), clean));
    const ToolResult reference = render(dir);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;

    Audio bad = clean;
    for (int k = 0; k < 5; ++k)
        bad.channels[0][size_t(24000 + k)] = bad.channels[1][size_t(24000 + k)] = GetParam().value;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), bad));
    const ToolResult r = render(dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto want = summaryFigures(reference.out, "input");
    const auto got = summaryFigures(r.out, "input");
    ASSERT_EQ(got.size(), 3u) << r.out;
    EXPECT_NEAR(got[0], want[0], 0.11) << r.out; // loudness
    EXPECT_EQ(got[1], want[1]) << r.out;         // sample peak
    EXPECT_EQ(got[2], want[2]) << r.out;         // true peak
    EXPECT_EQ(summaryFigures(r.out, "output"), got) << "the delay unit passes them through";
    EXPECT_NE(r.out.find("\n  samples  10 input and 10 output samples not finite"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("holds 10 samples that are not finite"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the unit wrote 10 samples that are not finite"), std::string::npos)
        << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Values, RenderSummaryNonFinite,
    testing::Values(NonFiniteCase{"NaN", std::numeric_limits<float>::quiet_NaN()},
                    NonFiniteCase{"PlusInfinity", std::numeric_limits<float>::infinity()},
                    NonFiniteCase{"MinusInfinity", -std::numeric_limits<float>::infinity()}),
    [](const auto& p) { return std::string(p.param.name); });

// libebur128's true peak of a signal, as the reference.
double libraryTruePeakDb(const Audio& audio) {
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(audio.rate),
                                     EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    std::vector<float> interleaved;
    for (size_t k = 0; k < size_t(audio.frames()); ++k)
        for (const auto& ch : audio.channels)
            interleaved.push_back(ch[k]);
    ebur128_add_frames_float(st, interleaved.data(), size_t(audio.frames()));
    double peak = 0, samplePeak = 0;
    ebur128_true_peak(st, 0, &peak);
    ebur128_sample_peak(st, 0, &samplePeak);
    ebur128_destroy(&st);
    return 20 * std::log10(std::max(peak, samplePeak));
}

struct PeakCase {
    int rate;
    double trueDb; // of a quarter-rate sine of amplitude 0.5 whose samples sit at 45 degrees
};

class RenderSummaryTruePeak : public testing::TestWithParam<PeakCase> {};

// A sine at a quarter of the rate, sampled 45 degrees off its crests: every sample is 3 dB
// below the true peak. Oversampled rates see it (x4, x2); from 192 kHz the samples are taken
// as they are, as libebur128 does.
TEST_P(RenderSummaryTruePeak, AgreesWithTheoryAndTheLibrary) {
    const PeakCase& c = GetParam();
    TempDir dir;
    Audio in = sine(c.rate, c.rate / 2, 0.5f, c.rate / 4.0, std::numbers::pi / 4);
    // Faded in: an abrupt start rings above the steady peak.
    for (size_t k = 0; k < 4000; ++k)
        for (auto& ch : in.channels)
            ch[k] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * double(k) / 4000));
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    const ToolResult r = render(dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto figures = summaryFigures(r.out, "input");
    ASSERT_EQ(figures.size(), 3u) << r.out;
    EXPECT_NEAR(figures[1], 20 * std::log10(0.5 * std::sqrt(0.5)), 0.051) << r.out;
    EXPECT_NEAR(figures[2], c.trueDb, 0.11) << r.out;
    EXPECT_NEAR(figures[2], libraryTruePeakDb(in), 0.051) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Rates, RenderSummaryTruePeak,
                         testing::Values(PeakCase{44100, -6.02}, PeakCase{96000, -6.02},
                                         PeakCase{192000, -9.03}),
                         [](const auto& p) { return std::to_string(p.param.rate); });

// The knob line shows what the unit holds, "-0" as 0.
TEST(RenderSummary, KnobsAsTheUnitHoldsThem) {
    TempDir dir;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 1, 1000, 0.2f)));
    const ToolResult r = render(dir, {"--bass", "-0", "--tube", "2.50"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\n  BASS 0  HIGH 0  SURROUND 0  TUBE 2.5  latency 64 frames"),
              std::string::npos)
        << r.out;
}

// --no-summary: the same file, nothing printed.
TEST(RenderSummary, NoSummaryPrintsNothingAndWritesTheSameFile) {
    TempDir dir;
    const Audio in = makeNoise(44100, 2, 20000, 0.3f, 4);
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    const ToolResult r = render(dir, {"--no-summary", "--bass", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const Audio out = readAudio(dir.file("out.wav"));
    ASSERT_EQ(out.frames(), in.frames());
    for (int c = 0; c < 2; ++c)
        for (int64_t k = 0; k < in.frames(); ++k)
            ASSERT_EQ(out.channels[c][k], 2 * in.channels[c][k]);
}

// A summary that cannot be written (stdout on a full disk) fails the command, saying so; the
// output file, finished before, stays. Without a summary there is nothing to fail.
TEST(RenderSummary, UnwritableSummaryFailsTheCommand) {
    TempDir dir;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 2, 4800, 0.3f)));
    for (const bool summary : {true, false}) {
        std::vector<std::string> args{"render", dir.file("in.wav"), dir.file("out.wav"), "--bundle",
                                      ZK_TEST_DELAY_BUNDLE};
        if (!summary) args.push_back("--no-summary");
        ToolOptions options;
        options.stdoutPath = "/dev/full";
        const ToolResult r = runTool(args, dir.path(), options);
        EXPECT_EQ(readAudio(dir.file("out.wav")).frames(), 4800) << summary;
        if (!summary) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "tolvalite render: cannot write the summary to standard output: No space "
                         "left on device ('" +
                             dir.file("out.wav") + "' is written)\n");
    }
}

} // namespace
} // namespace zk::test
