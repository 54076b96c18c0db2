// An input that holds fewer frames than its header promises (a file cut short, a stream that
// ends early) fails the render with a warning instead of passing a shorter output as success;
// --keep-partial keeps what was rendered under its temporary name.
#include "AudioTestFiles.h"
#include "ToolRun.h"
#include "Wait.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::test {
namespace {

enum class Source {
    WavCutShort,  // a float WAV whose data chunk promises 48000 frames and holds 4000
    AiffCutShort, // a 48000-frame AIFF cut to half its size
    Rf64CutShort, // a 48000-frame RF64 cut to half its size (its lengths are in its ds64 chunk)
    AuCutShort,   // a 48000-frame AU cut to half its size
    PipeEndsEarly // a named pipe whose writer sends 4000 of 48000 promised frames, then closes
};

struct ShortCase {
    const char* name;
    Source source;
    bool keepPartial;
};

const Audio kAudio = makeNoise(48000, 2, 4000, 0.3f, 11);

// The name and format of the inputs written whole and then cut to half their size.
struct CutFile {
    const char* name;
    int format;
};

CutFile cutFile(Source source) {
    switch (source) {
    case Source::AiffCutShort:
        return {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16};
    case Source::Rf64CutShort:
        return {"in.wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT};
    case Source::AuCutShort:
        return {"in.au", SF_FORMAT_AU | SF_FORMAT_PCM_16};
    default:
        return {"in.wav", 0};
    }
}

class RenderShortInput : public testing::TestWithParam<ShortCase> {};

TEST_P(RenderShortInput, FailsWithAWarningAndKeepsThePartOnlyWhenAsked) {
    const ShortCase& c = GetParam();
    TempDir dir;
    const CutFile cut = cutFile(c.source);
    const std::string in = dir.file(cut.name);
    std::vector<std::string> args{"render", in, dir.file("out.wav"), "--bundle",
                                  ZK_TEST_DELAY_BUNDLE};
    if (c.keepPartial) args.push_back("--keep-partial");
    const std::vector<std::string> env{"ZK_TEST_UNIT_LATENCY=30"};
    ToolResult r;
    if (c.source == Source::WavCutShort) {
        std::ofstream(in, std::ios::binary) << floatWavBytes(kAudio, 48000);
        r = runTool(args, dir.path(), env);
    } else if (cut.format != 0) {
        Audio whole = makeNoise(48000, 2, 48000, 0.3f, 11);
        whole.format = cut.format;
        ASSERT_TRUE(writeAudio(in, whole));
        std::filesystem::resize_file(in, std::filesystem::file_size(in) / 2);
        r = runTool(args, dir.path(), env);
    } else {
        ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
        const int writer = open(in.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const std::string bytes = floatWavBytes(kAudio, 48000);
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        RunningTool tool(args, dir.path(), ToolOptions{env});
        // Close the writer once the tool has taken everything and waits for more.
        pollUntil(
            60, [&] { return tool.waitingIn().find("pipe_read") != std::string::npos; },
            std::chrono::milliseconds(5));
        close(writer);
        r = tool.finish();
    }

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tolvalite render: '" + in + "' ended after ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" of the 48000 frames its header promises; "), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const auto names = dir.files();
    if (!c.keepPartial) {
        EXPECT_NE(r.err.find("no output written (--keep-partial keeps"), std::string::npos);
        EXPECT_EQ(names, std::vector<std::string>{std::filesystem::path(in).filename()});
        return;
    }
    ASSERT_EQ(names.size(), 2u);
    const std::string kept = names[0];
    EXPECT_EQ(kept.rfind(".out.wav.part-", 0), 0u) << kept;
    EXPECT_NE(r.err.find("the rendered part is kept as '" + dir.file(kept) + "'"),
              std::string::npos)
        << r.err;
    const Audio part = readAudio(dir.file(kept));
    if (cut.format == 0) {
        EXPECT_EQ(part.channels, kAudio.channels);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RenderShortInput,
                         testing::Values(ShortCase{"WavCutShort", Source::WavCutShort, false},
                                         ShortCase{"WavCutShortKept", Source::WavCutShort, true},
                                         ShortCase{"AiffCutShort", Source::AiffCutShort, false},
                                         ShortCase{"Rf64CutShort", Source::Rf64CutShort, false},
                                         ShortCase{"Rf64CutShortKept", Source::Rf64CutShort, true},
                                         ShortCase{"AuCutShort", Source::AuCutShort, false},
                                         ShortCase{"PipeEndsEarly", Source::PipeEndsEarly, false},
                                         ShortCase{"PipeEndsEarlyKept", Source::PipeEndsEarly,
                                                   true}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace zk::test
