// A render onto a disk that fills while the output is written or finished (a FLAC's last
// frames and header, an Ogg's last pages and a WAV's last data are written at close or just
// before) fails with one line naming the full disk: the file it would have replaced stays as
// it was, and no temporary file is left. With room to spare the same render succeeds.
#include "AudioTestFiles.h"
#include "SmallDisk.h"
#include "ToolRun.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace zk::test {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kPage = 4096;

struct DiskCase {
    const char* name;
    const char* extension;
    int pagesShort; // how many pages the disk lacks for the whole output; < 0: pages to spare
};

class RenderFullDisk : public testing::TestWithParam<DiskCase> {};

ToolResult render(const std::string& in, const std::string& out, const std::string& scratch) {
    ToolOptions options;
    options.timeoutSeconds = 60;
    return runTool({"render", in, out, "--bundle", ZK_TEST_DELAY_BUNDLE, "--block", "1000"},
                   scratch, options);
}

TEST_P(RenderFullDisk, KeepsTheOldFileAndNamesTheFullDisk) {
    const DiskCase& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(48000, 2, 3 * 48000, 0.3f, 7)));
    // The same render on a roomy disk tells how large the output is.
    const std::string probe = dir.file(std::string("probe.") + c.extension);
    const ToolResult whole = render(dir.file("in.wav"), probe, dir.path());
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const int64_t outputPages = (int64_t(fs::file_size(probe)) + kPage - 1) / kPage;

    fs::create_directory(dir.file("disk"));
    const std::string old = std::string(kPage, 'o'); // one page, the file a render replaces
    const int64_t pages = 1 + outputPages - c.pagesShort;
    SmallDisk disk(dir.file("disk"), pages * kPage);
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    const std::string out = dir.file(std::string("disk/out.") + c.extension);
    { std::ofstream(out, std::ios::binary) << old; }
    const ToolResult r = render(dir.file("in.wav"), out, dir.path());

    const std::vector<std::string> left = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.file("disk")))
            names.push_back(e.path().filename());
        return names;
    }();
    EXPECT_EQ(left, std::vector<std::string>{fs::path(out).filename()});
    if (c.pagesShort < 0) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readAudio(out).frames(), readAudio(probe).frames());
        return;
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvalite render: cannot write '" + out + "': the disk holding '" +
                         dir.file("disk") + "' is full (No space left on device)\n");
    EXPECT_TRUE(slurp(out) == old) << "the old file changed";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderFullDisk,
    testing::Values(DiskCase{"FlacLastPage", "flac", 1}, DiskCase{"FlacLastPages", "flac", 4},
                    DiskCase{"FlacWithRoom", "flac", -2}, DiskCase{"OggLastPage", "ogg", 1},
                    DiskCase{"OggLastPages", "ogg", 4}, DiskCase{"OggWithRoom", "ogg", -2},
                    DiskCase{"WavLastPage", "wav", 1}, DiskCase{"WavLastPages", "wav", 4},
                    DiskCase{"WavWithRoom", "wav", -2}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace zk::test
