// Every refused render: a one-line reason on stderr, a non-zero exit, no output or temporary
// file left behind, and every file that was there before left as it was.
#include "AudioTestFiles.h"
#include "TestBundles.h"
#include "ToolRun.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::test {
namespace {

enum class Prepare {
    StereoWav,
    Nothing,
    TextFile,
    EmptyWav,
    ThreeChannels,
    OutputIsFolder,
    WavAndFolder,      // in.wav and an empty folder x/
    HardLink,          // link.wav is another name of in.wav
    SymlinkToInput,    // link.wav -> in.wav
    DanglingSymlink,   // out.wav -> missing.wav
    OutputIsFifo,      // out.wav is a named pipe
    ReadOnlyOutput,    // out.wav exists, 0444; folder open to all
    ReadOnlyFolder,    // ro/ is 0555
    RateZero,          // a WAV whose header gives 0 Hz
    Rate768k,          // a WAV at 768 kHz
    Rate4G,            // a WAV whose header gives 4,000,000,000 Hz
    LinkToPipe,        // out.wav -> an open pipe's descriptor, as /dev/stdout on a pipe
    MusicDevice,       // bundle Aumu.component of type 'aumu'
    NewlineExecutable, // bundle Newline.component naming "Delay\nUnit.so"
};

struct BadCase {
    const char* name;
    Prepare prepare;
    // Arguments after "render"; "@x" is the file x in the test's folder.
    std::vector<std::string> args;
    const char* expected; // part of the message
    std::vector<std::string> env = {};
    bool unprivileged = false; // run as an ordinary user (permissions apply)
};

void writeWavWithRate(const std::string& path, uint32_t rate) {
    Audio audio = makeNoise(48000, 2, 100, 0.2f);
    ASSERT_TRUE(writeAudio(path, audio));
    // The sample rate sits at byte 24 of a canonical WAV header, the byte rate at 28.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const uint32_t fields[2] = {rate, rate * 8u}; // the byte rate wraps as the field would
    f.seekp(24);
    f.write(reinterpret_cast<const char*>(fields), sizeof fields);
}

void prepare(Prepare what, const TempDir& dir) {
    namespace fs = std::filesystem;
    if (what != Prepare::Nothing && what != Prepare::TextFile && what != Prepare::EmptyWav &&
        what != Prepare::ThreeChannels && what != Prepare::RateZero && what != Prepare::Rate768k &&
        what != Prepare::Rate4G) {
        ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 2, 3000, 0.3f)));
    }
    switch (what) {
    case Prepare::Nothing:
    case Prepare::StereoWav:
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
        fs::create_directory(dir.file("out.wav"));
        return;
    case Prepare::WavAndFolder:
        fs::create_directory(dir.file("x"));
        return;
    case Prepare::HardLink:
        fs::create_hard_link(dir.file("in.wav"), dir.file("link.wav"));
        return;
    case Prepare::SymlinkToInput:
        fs::create_symlink("in.wav", dir.file("link.wav"));
        return;
    case Prepare::DanglingSymlink:
        fs::create_symlink("missing.wav", dir.file("out.wav"));
        return;
    case Prepare::OutputIsFifo:
        ASSERT_EQ(mkfifo(dir.file("out.wav").c_str(), 0644), 0);
        return;
    case Prepare::ReadOnlyOutput:
        ASSERT_TRUE(writeAudio(dir.file("out.wav"), makeNoise(48000, 2, 10, 0.1f)));
        chmod(dir.file("out.wav").c_str(), 0444);
        chmod(dir.path().c_str(), 0777);
        return;
    case Prepare::ReadOnlyFolder:
        fs::create_directory(dir.file("ro"));
        chmod(dir.file("ro").c_str(), 0555);
        chmod(dir.path().c_str(), 0755);
        return;
    case Prepare::RateZero:
        writeWavWithRate(dir.file("in.wav"), 0);
        return;
    case Prepare::Rate768k:
        writeWavWithRate(dir.file("in.wav"), 768000);
        return;
    case Prepare::Rate4G:
        writeWavWithRate(dir.file("in.wav"), 4000000000u);
        return;
    case Prepare::LinkToPipe: {
        // The link names a descriptor of this test process; the pipe stays open for the run
        // of the whole test program.
        static int ends[2] = {-1, -1};
        if (ends[0] < 0) {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        }
        fs::create_symlink("/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(ends[1]),
                           dir.file("out.wav"));
        return;
    }
    case Prepare::MusicDevice:
        makeBundle(dir.file("Aumu.component"), "aumu", "DelayUnit.so");
        return;
    case Prepare::NewlineExecutable:
        makeBundle(dir.file("Newline.component"), "aufx", "Delay\\nUnit.so");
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
    {"RateZero",
     Prepare::RateZero,
     {"@in.wav", "@out.wav"},
     "cannot read '@in.wav': its header gives a sample rate of 0 Hz"},
    {"RateAbove32BitSigned",
     Prepare::Rate4G,
     {"@in.wav", "@out.wav"},
     "cannot read '@in.wav': its header gives a sample rate of 4000000000 Hz (the header may be "
     "damaged)"},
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
    // Numbers are plain decimals: nothing empty, no spaces, hex or exponents.
    {"BassEmpty",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--bass", ""},
     "--bass wants a number from 0 to 6, got ''"},
    {"BassHex", Prepare::StereoWav, {"@in.wav", "@out.wav", "--bass", "0x3"}, "got '0x3'"},
    {"BassExponent", Prepare::StereoWav, {"@in.wav", "@out.wav", "--bass", "1e0"}, "got '1e0'"},
    {"BassLeadingSpace", Prepare::StereoWav, {"@in.wav", "@out.wav", "--bass", " 3"}, "got ' 3'"},
    {"BassTrailingSpace", Prepare::StereoWav, {"@in.wav", "@out.wav", "--bass", "3 "}, "got '3 '"},
    {"BassInfinity", Prepare::StereoWav, {"@in.wav", "@out.wav", "--bass", "inf"}, "got 'inf'"},
    // The ranges are the unit's own, read from its parameter info.
    {"HighAboveTheUnitsRange",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--high", "3"},
     "--high wants a number from 0 to 2, got '3'",
     {"ZK_TEST_UNIT_HIGH_RANGE=2"}},
    {"KnobWithoutParameterInfo",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--bass", "1"},
     "--bass: cannot read the unit's parameters: AudioUnitGetPropertyInfo(ParameterList) failed",
     {"ZK_TEST_UNIT_NO_PARAMETER_INFO=1"}},
    {"BlockZero",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--block", "0"},
     "--block wants a whole number"},
    {"BlockFraction",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--block", "1.5"},
     "--block wants a whole number"},
    {"BlockHex", Prepare::StereoWav, {"@in.wav", "@out.wav", "--block", "0x100"}, "got '0x100'"},
    {"BlockExponent", Prepare::StereoWav, {"@in.wav", "@out.wav", "--block", "1e3"}, "got '1e3'"},
    {"BlockLeadingSpace",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--block", " 512"},
     "got ' 512'"},
    {"UnknownFormat",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--format", "pcm8"},
     "unknown --format 'pcm8'"},
    {"EmptyFormat",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--format", ""},
     "unknown --format ''"},
    {"FloatFlac",
     Prepare::StereoWav,
     {"@in.wav", "@out.flac", "--format", "float"},
     "FLAC cannot store float samples"},
    {"UnknownExtension",
     Prepare::StereoWav,
     {"@in.wav", "@out.mp3"},
     "cannot tell the output format from '@out.mp3'"},
    {"OggAbove200kHz",
     Prepare::Rate768k,
     {"@in.wav", "@out.ogg"},
     "cannot write '@out.ogg': Ogg Vorbis (lossy) at 768000 Hz with 2 channels cannot be "
     "written"},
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
    // The output never replaces the input, whatever name it is given.
    {"OutputIsInput",
     Prepare::StereoWav,
     {"@in.wav", "@in.wav"},
     "cannot write '@in.wav': it is the input file"},
    {"OutputIsInputByAnotherPath",
     Prepare::WavAndFolder,
     {"@in.wav", "@x/../in.wav"},
     "cannot write '@x/../in.wav': it is the input file"},
    {"OutputIsAHardLinkOfInput",
     Prepare::HardLink,
     {"@in.wav", "@link.wav"},
     "cannot write '@link.wav': it is the input file"},
    {"OutputIsASymlinkToInput",
     Prepare::SymlinkToInput,
     {"@in.wav", "@link.wav"},
     "cannot write '@link.wav': it is the input file"},
    {"OutputIsANamedPipe",
     Prepare::OutputIsFifo,
     {"@in.wav", "@out.wav"},
     "cannot write '@out.wav': it is a named pipe, and only a regular file is replaced"},
    {"OutputIsADanglingSymlink",
     Prepare::DanglingSymlink,
     {"@in.wav", "@out.wav"},
     "cannot write '@out.wav': it is a symbolic link to a missing file"},
    {"OutputIsALinkToAPipe",
     Prepare::LinkToPipe,
     {"@in.wav", "@out.wav"},
     "cannot write '@out.wav': it is a pipe, and only a regular file is replaced"},
    {"OutputNotWritable",
     Prepare::ReadOnlyOutput,
     {"@in.wav", "@out.wav"},
     "cannot write '@out.wav': Permission denied (the file is not writable)",
     {},
     true},
    {"OutputFolderNotWritable",
     Prepare::ReadOnlyFolder,
     {"@in.wav", "@ro/out.wav"},
     "cannot write '@ro/out.wav': the folder '@ro' is not writable (Permission denied)",
     {},
     true},
    {"MissingBundle",
     Prepare::StereoWav,
     {"@in.wav", "@out.wav", "--bundle", "@No.component"},
     "cannot open bundle '@No.component': No such file or directory"},
    {"BundleIsNotAnEffect",
     Prepare::MusicDevice,
     {"@in.wav", "@out.wav", "--bundle", "@Aumu.component"},
     "cannot render through bundle '@Aumu.component': it is not an effect (type 'aumu'"},
    {"ManifestNameWithNewline",
     Prepare::NewlineExecutable,
     {"@in.wav", "@out.wav", "--bundle", "@Newline.component"},
     "cannot open bundle '@Newline.component': "},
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

// Every regular file below the folder with its contents, and what each link points to.
std::map<std::string, std::string> contents(const TempDir& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = e.path().lexically_relative(dir.path()).string();
        if (e.is_symlink())
            all[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            all[name] = slurp(e.path().string());
        else
            all[name] = e.is_directory() ? "<folder>" : "<other>";
    }
    return all;
}

class RenderBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(RenderBadInput, OneLineReasonNonZeroExitNothingChanged) {
    const BadCase& c = GetParam();
    TempDir dir;
    prepare(c.prepare, dir);
    const auto before = contents(dir);
    std::vector<std::string> args{"render"};
    for (const auto& a : c.args)
        args.push_back(expand(a, dir));
    if (std::find(c.args.begin(), c.args.end(), "--bundle") == c.args.end()) {
        args.push_back("--bundle");
        args.push_back(ZK_TEST_DELAY_BUNDLE);
    }
    ToolOptions options{c.env};
    options.unprivileged = c.unprivileged;
    const ToolResult r = runTool(args, dir.path(), options);
    if (c.unprivileged && (r.exitCode == 126 || r.exitCode == 127))
        GTEST_SKIP() << "an unprivileged user cannot start the tool in this checkout";

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    const std::string expected = "tolvalite render: ";
    EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(expand(c.expected, dir)), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(contents(dir) == before) << "no output or temporary file, nothing changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderBadInput, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace zk::test
