// Signals during `tolvalite render`: Ctrl-C, SIGTERM and SIGHUP end it at once whatever it
// waits on; a crash or the file-size limit ends it too; no temporary file is ever left.
#include "AudioTestFiles.h"
#include "TestBundles.h"
#include "ToolRun.h"
#include "Wait.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::test {
namespace {

bool hasTempFile(const TempDir& dir) {
    const auto names = dir.files();
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return n.find(".part-") != std::string::npos; });
}

bool blockedOnPipe(const RunningTool& tool) {
    const std::string where = tool.waitingIn();
    return where == "wait_for_partner" || where.find("pipe_read") != std::string::npos;
}

enum class Stage {
    NoWriter,  // the input is a named pipe no one opened: the tool waits in open()
    MidRender, // the writer sent a header and some audio, then stalled: the tool waits in read()
};

struct SignalCase {
    const char* name;
    int signo;
    Stage stage;
};

class RenderSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(RenderSignal, EndsTheRenderAtOnceAndLeavesNoFile) {
    const SignalCase& c = GetParam();
    TempDir dir;
    const std::string fifo = dir.file("in.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = -1;
    if (c.stage == Stage::MidRender) {
        writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC); // a writer that never finishes
        ASSERT_GE(writer, 0);
        const std::string bytes = floatWavBytes(makeNoise(48000, 2, 4096, 0.2f), 48000);
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    RunningTool tool(
        {"render", fifo, dir.file("out.wav"), "--block", "256", "--bundle", ZK_TEST_DELAY_BUNDLE},
        dir.path(), ToolOptions{});
    ASSERT_TRUE(pollUntil(
        60, [&] { return blockedOnPipe(tool) && (c.stage == Stage::NoWriter || hasTempFile(dir)); },
        std::chrono::milliseconds(5)))
        << "the render never came to wait on its input";
    kill(tool.pid(), c.signo);
    const ToolResult r = tool.finish();
    if (writer >= 0) close(writer);

    EXPECT_EQ(r.exitCode, 128 + c.signo);
    EXPECT_EQ(r.err.rfind("tolvalite render: interrupted", 0), 0u) << r.err;
    EXPECT_EQ(dir.files(), std::vector<std::string>{"in.wav"});
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderSignal,
                         testing::Values(SignalCase{"CtrlCWhileOpening", SIGINT, Stage::NoWriter},
                                         SignalCase{"TermWhileOpening", SIGTERM, Stage::NoWriter},
                                         SignalCase{"HangUpMidRender", SIGHUP, Stage::MidRender},
                                         SignalCase{"TermMidRender", SIGTERM, Stage::MidRender}),
                         [](const auto& p) { return std::string(p.param.name); });

// A unit that crashes takes the render down with the usual signal status (a sanitizer
// build reports SIGBUS in its own way), but the temporary output goes first.
struct CrashCase {
    const char* name;
    int signo;
};

class RenderCrash : public testing::TestWithParam<CrashCase> {};

TEST_P(RenderCrash, UnitCrashLeavesNoFile) {
    const CrashCase& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 2, 20000, 0.3f)));
    const ToolResult r = runTool(
        {"render", dir.file("in.wav"), dir.file("out.wav"), "--bundle", ZK_TEST_DELAY_BUNDLE},
        dir.path(),
        {"ZK_TEST_UNIT_RAISE_AT=5", "ZK_TEST_UNIT_RAISE_SIGNAL=" + std::to_string(c.signo)});
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_NE(r.exitCode, 0);
#else
    EXPECT_EQ(r.exitCode, 128 + c.signo);
#endif
    EXPECT_EQ(r.err.rfind("tolvalite render: crashed (SIG", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(") while rendering, no output written\n"), std::string::npos) << r.err;
    EXPECT_EQ(dir.files(), std::vector<std::string>{"in.wav"});
}

INSTANTIATE_TEST_SUITE_P(Crashes, RenderCrash,
                         testing::Values(CrashCase{"BusError", SIGBUS},
                                         CrashCase{"Abort", SIGABRT}),
                         [](const auto& p) { return std::string(p.param.name); });

// A bundle whose executable is cut short: the runtime refuses it or the load crashes; either
// way one line says so and nothing is left.
TEST(RenderCrash, CutShortBundleLeavesNoFile) {
    TempDir dir;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 2, 2000, 0.3f)));
    makeCutShortBundle(dir.file("Cut.component"), 0.5);
    const ToolResult r = runTool(
        {"render", dir.file("in.wav"), dir.file("out.wav"), "--bundle", dir.file("Cut.component")},
        dir.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err.rfind("tolvalite render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("bundle"), std::string::npos) << r.err;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"Cut.component", "in.wav"}));
}

// Beyond the file-size limit the write fails with a reason; the partial file is removed.
TEST(RenderLimits, FileSizeLimitFailsCleanly) {
    TempDir dir;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 2, 48000, 0.3f)));
    ToolOptions options;
    options.fileSizeLimit = 64 * 1024;
    const ToolResult r = runTool(
        {"render", dir.file("in.wav"), dir.file("out.wav"), "--bundle", ZK_TEST_DELAY_BUNDLE},
        dir.path(), options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "tolvalite render: cannot write '" + dir.file("out.wav") + "': File too large\n");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"in.wav"});
}

} // namespace
} // namespace zk::test
