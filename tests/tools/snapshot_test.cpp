// `tolvalite snapshot`: the live panel of the real bundle (size, a playing against a stopped
// unit), refusals with one-line reasons, a failed write that keeps the old picture, and the
// renderers' sheet drawn in strips.
#include "AudioTestFiles.h"
#include "ToolRun.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace zk::test {
namespace {

// A PNG read back; invalid when the file is not one.
struct Picture {
    cairo_surface_t* surface = nullptr;
    explicit Picture(const std::string& path) {
        surface = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
    }
    ~Picture() {
        if (surface) cairo_surface_destroy(surface);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    bool valid() const { return surface != nullptr; }
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
    // Mean brightness (0..1) of the pixels of a rectangle, in pixels.
    double brightness(int x0, int y0, int w, int h) const {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        double sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
                sum += ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / (3 * 255.0);
            }
        return sum / (w * h);
    }
    bool sameRegion(const Picture& o, int x0, int y0, int w, int h) const {
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char *a = cairo_image_surface_get_data(surface),
                            *b = cairo_image_surface_get_data(o.surface);
        for (int y = y0; y < y0 + h; ++y)
            if (std::memcmp(a + y * stride + 4 * x0, b + y * stride + 4 * x0, 4 * size_t(w)) != 0)
                return false;
        return true;
    }
};

// Runs the tool with its defaults kept in a folder of its own.
class Snapshot : public testing::Test {
protected:
    ToolResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "snapshot");
        return runTool(args, dir.path(), {"XDG_CONFIG_HOME=" + config.path()});
    }
    TempDir dir, config;
};

TEST_F(Snapshot, DrawsThePanelOfAPlayingAndOfAStoppedUnit) {
#ifndef ZK_HAVE_REAL_BUNDLE
    GTEST_SKIP() << "the TolvaLite bundle is not part of this build";
#endif
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), makeNoise(44100, 1, 44100, 0.5f)));
    struct Run {
        const char* name;
        std::vector<std::string> args;
        int width, height;
    };
    const Run runs[] = {
        {"demo", {"--tube", "8", "--bass", "6"}, 380, 1380},
        {"idle", {"--tube", "8", "--bass", "6", "--idle"}, 380, 1380},
        {"file", {"--audio", dir.file("in.wav"), "--tube", "8", "--bass", "6"}, 380, 1380},
        {"small", {"--idle", "--scale", "0.75", "--backing", "1"}, 143, 518},
        {"large", {"--idle", "--scale", "1.25", "--backing=2"}, 475, 1725},
    };
    for (const Run& r : runs) {
        std::vector<std::string> args{dir.file(std::string(r.name) + ".png")};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const ToolResult result = run(args);
        ASSERT_EQ(result.exitCode, 0) << r.name << ": " << result.err;
        EXPECT_EQ(result.err, "") << r.name;
        const Picture p(dir.file(std::string(r.name) + ".png"));
        ASSERT_TRUE(p.valid()) << r.name;
        EXPECT_EQ(p.width(), r.width) << r.name;
        EXPECT_EQ(p.height(), r.height) << r.name;
    }
    const Picture demo(dir.file("demo.png")), idle(dir.file("idle.png")),
        file(dir.file("file.png"));
    // The tube window (16, 98, 26, 66) at 2 pixels per point: lit while audio plays.
    const double lit = demo.brightness(36, 200, 44, 120), dark = idle.brightness(36, 200, 44, 120);
    EXPECT_GT(lit, dark + 0.05) << lit << " vs " << dark;
    EXPECT_GT(file.brightness(36, 200, 44, 120), dark + 0.05);
    // The meter (48, 98, 126, 66): the needle left its rest while audio played.
    EXPECT_FALSE(demo.sameRegion(idle, 100, 200, 240, 120));
    EXPECT_FALSE(file.sameRegion(idle, 100, 200, 240, 120));
    // The knobs and the plate below the instruments are the same in all three.
    EXPECT_TRUE(demo.sameRegion(idle, 0, 380, 380, 1000));
}

struct BadCase {
    const char* name;
    std::vector<std::string> args; // "@x" is the file x in the test's folder
    const char* expected;
};

const BadCase kBadCases[] = {
    {"NoOutput", {"--idle"}, "give an output file: snapshot OUT.png"},
    {"BassTooHigh", {"@out.png", "--bass", "7"}, "--bass wants a number from 0 to 6, got '7'"},
    {"TubeNotANumber", {"@out.png", "--tube", "nan"}, "--tube wants a number from 0 to 8"},
    {"SurroundEmpty", {"@out.png", "--surround", ""}, "--surround wants a number from 0 to 5"},
    {"ScaleBelowTheGrip",
     {"@out.png", "--scale", "0.5"},
     "--scale wants a number from 0.75 to 2, got '0.5'"},
    {"ScaleText", {"@out.png", "--scale", "big"}, "--scale wants a number from 0.75 to 2"},
    {"BackingThree", {"@out.png", "--backing", "3"}, "--backing wants 1 or 2, got '3'"},
    {"BackingFraction", {"@out.png", "--backing", "1.5"}, "--backing wants 1 or 2"},
    {"IdleWithAudio", {"@out.png", "--idle", "--audio", "@in.wav"}, "--idle plays nothing"},
    {"AudioEmpty", {"@out.png", "--audio", ""}, "--audio wants a file name"},
    {"BackingEmpty", {"@out.png", "--backing", ""}, "--backing wants 1 or 2, got ''"},
    {"MissingAudio", {"@out.png", "--audio", "@missing.wav"}, "cannot open '@missing.wav'"},
    {"MissingBundle",
     {"@out.png", "--idle", "--bundle", "@No.component"},
     "cannot open bundle '@No.component'"},
    {"OutputFolderMissing",
     {"@missing/out.png", "--idle"},
     "cannot write '@missing/out.png': No such file or directory"},
    {"OutputIsFolder", {"@", "--idle"}, "Is a directory"},
    {"SheetAndOutput", {"@out.png", "--sheet", "@sheet.png"}, "--sheet takes the output file"},
    {"SheetScaleTooLarge",
     {"--sheet", "@sheet.png", "--scale", "9"},
     "--scale wants a number from 0.25 to 8, got '9'"},
    {"SheetWithAKnob", {"--sheet", "@sheet.png", "--bass", "1"}, "--bass applies to the panel"},
    {"SheetFolderMissing",
     {"--sheet", "@missing/sheet.png", "--scale", "0.25"},
     "cannot write '@missing/sheet.png': No such file or directory"},
};

class SnapshotBadInput : public Snapshot, public testing::WithParamInterface<BadCase> {};

TEST_P(SnapshotBadInput, OneLineReasonNonZeroExitNoFileLeft) {
    const BadCase& c = GetParam();
    const auto before = dir.entries();
    std::vector<std::string> args;
    for (const auto& a : c.args)
        args.push_back(expand(a, dir));
    const ToolResult r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tolvalite snapshot: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(expand(c.expected, dir)), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(dir.entries(), before) << "no picture or temporary file";
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapshotBadInput, testing::ValuesIn(kBadCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A file-size limit makes the write fail part-way, as a full disk does.
TEST_F(Snapshot, AFailedWriteKeepsTheOldPictureAndSaysWhy) {
    std::ofstream(dir.file("out.png")) << "the previous picture";
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 16 * 1024;
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN); // inherited: write() says EFBIG
    setrlimit(RLIMIT_FSIZE, &small);
    const ToolResult r = run({dir.file("out.png"), "--idle", "--backing", "1"});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "tolvalite snapshot: cannot write '" + dir.file("out.png") + "': File too large\n");
    EXPECT_EQ(slurp(dir.file("out.png")), "the previous picture");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"}) << "no temporary file left";
}

TEST_F(Snapshot, ReplacingKeepsTheFileModeAndWritesThroughALink) {
    std::ofstream(dir.file("target.png")) << "old";
    chmod(dir.file("target.png").c_str(), 0640);
    std::filesystem::create_symlink("target.png", dir.file("link.png"));
    const ToolResult r = run({dir.file("link.png"), "--idle", "--backing", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.png")));
    EXPECT_TRUE(Picture(dir.file("target.png")).valid());
    struct stat st {};
    ASSERT_EQ(stat(dir.file("target.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.png", "target.png"}));
}

TEST_F(Snapshot, SheetIsDrawnInStripsIntoOnePicture) {
    const ToolResult r = run({"--sheet", dir.file("sheet.png"), "--scale", "0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture p(dir.file("sheet.png"));
    ASSERT_TRUE(p.valid());
    EXPECT_EQ(p.width(), 620);
    EXPECT_GT(p.height(), 2048) << "taller than one strip";
    // The background runs unbroken down the left margin, across every strip boundary.
    EXPECT_NEAR(p.brightness(2, 0, 4, p.height()), (0x1E + 0x1F + 0x23) / 3.0 / 255, 0.002);
}

} // namespace
} // namespace zk::test
