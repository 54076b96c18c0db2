// Where `tolvalite render` writes: a replaced file keeps its permissions, a new one follows the
// umask, a symbolic link is written through, and names up to the file system's longest work.
#include "AudioTestFiles.h"
#include "ToolRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zk::test {
namespace {

namespace fs = std::filesystem;

ToolResult render(const std::string& in, const std::string& out, const std::string& dir) {
    return runTool({"render", in, out, "--bundle", ZK_TEST_DELAY_BUNDLE}, dir,
                   {"ZK_TEST_UNIT_LATENCY=10"});
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

struct ModeCase {
    const char* name;
    int existingMode; // -1: no file yet
    mode_t umask;
    mode_t expected;
};

class RenderOutputMode : public testing::TestWithParam<ModeCase> {};

TEST_P(RenderOutputMode, ReplacedFileKeepsItsModeNewFileFollowsTheUmask) {
    const ModeCase& c = GetParam();
    TempDir dir;
    const Audio in = makeNoise(48000, 1, 500, 0.2f);
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    if (c.existingMode >= 0) {
        ASSERT_TRUE(writeAudio(dir.file("out.wav"), makeNoise(48000, 1, 10, 0.1f)));
        chmod(dir.file("out.wav").c_str(), static_cast<mode_t>(c.existingMode));
    }
    const mode_t previous = umask(c.umask);
    const ToolResult r = render(dir.file("in.wav"), dir.file("out.wav"), dir.path());
    umask(previous);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(modeOf(dir.file("out.wav")), c.expected) << std::oct << modeOf(dir.file("out.wav"));
    EXPECT_EQ(readAudio(dir.file("out.wav")).channels, in.channels);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderOutputMode,
                         testing::Values(ModeCase{"Private", 0600, 022, 0600},
                                         ModeCase{"GroupReadable", 0640, 077, 0640},
                                         ModeCase{"NewWithUmask027", -1, 027, 0640},
                                         ModeCase{"NewWithUmask022", -1, 022, 0644}),
                         [](const auto& p) { return std::string(p.param.name); });

// The link stays a link; its target gets the new contents; no temporary file is left in
// either folder.
TEST(RenderOutput, SymlinkIsWrittenThroughToItsTarget) {
    TempDir dir;
    fs::create_directory(dir.file("takes"));
    const Audio in = makeNoise(44100, 2, 700, 0.3f, 5);
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    ASSERT_TRUE(writeAudio(dir.file("takes/real.wav"), makeNoise(44100, 2, 10, 0.1f)));
    chmod(dir.file("takes/real.wav").c_str(), 0640);
    fs::create_symlink("takes/real.wav", dir.file("out.wav"));

    const ToolResult r = render(dir.file("in.wav"), dir.file("out.wav"), dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("out.wav")));
    EXPECT_EQ(fs::read_symlink(dir.file("out.wav")), "takes/real.wav");
    EXPECT_EQ(readAudio(dir.file("takes/real.wav")).channels, in.channels);
    EXPECT_EQ(modeOf(dir.file("takes/real.wav")), 0640u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav", "out.wav", "takes"}));
    EXPECT_EQ(fs::directory_iterator(dir.file("takes"))->path().filename(), "real.wav");
}

// The temporary name adds 13 bytes to the output's; names near the 255-byte limit still work,
// also when the shortening falls inside a multi-byte character.
TEST(RenderOutput, NamesUpToTheLongestTheFolderTakes) {
    TempDir dir;
    const Audio in = makeNoise(48000, 2, 300, 0.3f);
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), in));
    const std::string twoByte = "\xC3\xA9"; // é
    std::string accented;
    while (accented.size() < 250)
        accented += twoByte;
    for (const std::string& name : {std::string(243 - 4, 'a') + ".wav",
                                    std::string(255 - 4, 'b') + ".wav", "c" + accented + ".wav"}) {
        ASSERT_LE(name.size(), 255u);
        const ToolResult r = render(dir.file("in.wav"), dir.file(name), dir.path());
        ASSERT_EQ(r.exitCode, 0) << name.size() << " bytes: " << r.err;
        EXPECT_EQ(readAudio(dir.file(name)).channels, in.channels) << name.size() << " bytes";
        fs::remove(dir.file(name));
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.wav"}) << name.size() << " bytes";
    }
}

} // namespace
} // namespace zk::test
