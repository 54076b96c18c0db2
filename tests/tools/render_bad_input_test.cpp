// Every refused render: a one-line reason on stderr, a non-zero exit, and no output or
// temporary file left behind.
#include "AudioTestFiles.h"
#include "ToolRun.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace zk::test {
namespace {

enum class Prepare { StereoWav, Nothing, TextFile, EmptyWav, ThreeChannels, OutputIsFolder };

struct BadCase {
    const char* name;
    Prepare prepare;
    // Arguments after "render"; "@x" is the file x in the test's folder.
    std::vector<std::string> args;
    const char* expected; // part of the message
    std::vector<std::string> env = {};
};

void prepare(Prepare what, const TempDir& dir) {
    switch (what) {
    case Prepare::Nothing:
        return;
    case Prepare::StereoWav:
        ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 2, 3000, 0.3f)));
        return;
    case Prepare::TextFile:
        std::ofstream(dir.file("in.wav")) << "not audio at all\n";
        return;
    case Prepare::EmptyWav:
        ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 2, 0, 0.3f)));
        return;
    case Prepare::ThreeChannels:
        ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 3, 100, 0.3f)));
        return;
    case Prepare::OutputIsFolder:
        ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 1, 100, 0.3f)));
        std::filesystem::create_directory(dir.file("out.wav"));
        return;
    }
}

const BadCase kCases[] = {
    {"MissingInput",
     Prepare::Nothing,
     {"@in.wav", "@out.wav"},
     "cannot open '@in.wav': No such file or directory"},
    {"InputIsFolder", Prepare::Nothing, {"@", "@out.wav"}, "Is a directory"},
    {"NotAudio", Prepare::TextFile, {"@in.wav", "@out.wav"}, "cannot read '@in.wav': "},
    {"ZeroLength", Prepare::EmptyWav, {"@in.wav", "@out.wav"}, "'@in.wav' holds no audio frames"},
    {"ThreeChannels", Prepare::ThreeChannels, {"@in.wav", "@out.wav"}, "has 3 channels"},
    {"BassTooHigh",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--bass", "7"},
     "--bass wants a number from 0 to 6, got '7'"},
    {"HighNotANumber",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--high", "abc"},
     "--high wants a number from 0 to 6, got 'abc'"},
    {"SurroundAboveFive",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--surround", "5.5"},
     "--surround wants a number from 0 to 5"},
    {"SurroundNaN",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--surround", "nan"},
     "--surround wants a number"},
    {"TubeNegative",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--tube=-1"},
     "--tube wants a number from 0 to 8, got '-1'"},
    {"TubeTrailingText",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--tube", "3x"},
     "--tube wants a number"},
    {"BlockZero",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--block", "0"},
     "--block wants a whole number"},
    {"BlockFraction",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--block", "1.5"},
     "--block wants a whole number"},
    {"UnknownFormat",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--format", "pcm8"},
     "unknown --format 'pcm8'"},
    {"FloatFlac",
     Prepare::StereoWav,
     {"@in.wav", "@out.flac", "--format", "float"},
     "FLAC cannot store float samples"},
    {"UnknownExtension",
     Prepare::StereoWav,
     {"@in.wav", "@out.mp3"},
     "cannot tell the output format from '@out.mp3'"},
    {"OutputFolderMissing",
     Prepare::StereoWav,
     {"@in.wav", "@missing/out.wav"},
     "cannot write '@missing/out.wav': No such file or directory"},
    {"OutputUnderAFile",
     Prepare::StereoWav,
     {"@in.wav", "@in.wav/out.wav"},
     "cannot write '@in.wav/out.wav': Not a directory"},
    {"OutputIsFolder",
     Prepare::OutputIsFolder,
     {"@in.wav", "@out.wav"},
     "cannot write '@out.wav': Is a directory"},
    {"MissingBundle",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--bundle", "@No.component"},
     "cannot open bundle '@No.component'"},
    {"InitializeFails",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav"},
     "AudioUnitInitialize failed: error -10868",
     {"ZK_TEST_UNIT_FAIL_INIT=-10868"}},
    {"RenderFailsMidway",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--block", "256"},
     "AudioUnitRender failed: error -10874",
     {"ZK_TEST_UNIT_FAIL_RENDER_AT=3"}},
    {"DemoWithTwoFiles",
     Prepare::StereoWav,
     {"--demo", "@in.wav", "@out.wav"},
     "--demo takes one file"},
    {"NoOutput", Prepare::StereoWav, {"@in.wav"}, "give an input and an output file"},
};

std::string expand(const std::string& text, const TempDir& dir) {
    std::string out;
    for (char ch : text) {
        if (ch == '@')
            out += dir.path() + "/";
        else
            out += ch;
    }
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

class RenderBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(RenderBadInput, OneLineReasonNonZeroExitNoFileLeft) {
    const BadCase& c = GetParam();
    TempDir dir;
    prepare(c.prepare, dir);
    const auto before = dir.entries();
    std::vector<std::string> args{"render"};
    for (const auto& a : c.args)
        args.push_back(expand(a, dir));
    if (std::find(c.args.begin(), c.args.end(), "--bundle") == c.args.end()) {
        args.push_back("--bundle");
        args.push_back(ZK_TEST_DELAY_BUNDLE);
    }
    const ToolResult r = runTool(args, dir.path(), c.env);

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    const std::string expected = "tolvalite render: ";
    EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(expand(c.expected, dir)), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(dir.entries(), before) << "no output or temporary file";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderBadInput, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace zk::test
