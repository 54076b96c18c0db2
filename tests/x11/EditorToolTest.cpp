// `tolvalite editor` used like a person would, on a private X server: knobs dragged, double-
// clicked and scrolled with xdotool, the grip dragged, the window closed, the settings read
// back; screenshots compared with the panel drawn in this process with the same settings. And
// every refusal: a one-line message and exit status 1.
#include "PanelShots.h"
#include "TestBundles.h"
#include "TestEnvironment.h"
#include "ToolRun.h"
#include "Wait.h"
#include "XServer.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <memory>
#include <thread>

namespace zk::test {
namespace {

constexpr double kLimit = 20; // seconds; only a broken editor comes near it

template <typename F> bool waitFor(F done) {
    return pollUntil(kLimit, done, std::chrono::milliseconds(30));
}

std::string xdo(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const int code = runQuiet(command, env);
    return code == 0 ? "" : "xdotool failed (" + std::to_string(code) + ")";
}

// The top-level window titled "TolvaLite", once it is mapped; 0 when none comes.
Window findEditorWindow(Display* dpy) {
    return viewableWindowTitled(dpy, "TolvaLite", kLimit);
}

class EditorTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        dpy = XOpenDisplay(server.display().c_str());
        ASSERT_NE(dpy, nullptr);
        // Sanitizer builds: no summary of the suppressed library leaks on the tool's stderr.
        env = {"DISPLAY=" + server.display(), "XDG_CONFIG_HOME=" + dir.path(), "ZK_BACKING_SCALE=1",
               "ZK_UPDATE_URL=http://127.0.0.1:9/releases.json",
               "LSAN_OPTIONS=print_suppressions=0"};
    }
    void TearDown() override {
        if (dpy != nullptr) XCloseDisplay(dpy);
    }

    Window findEditor() { return findEditorWindow(dpy); }

    // Waits until the window shows the panel with these knob settings.
    void expectShows(Window w, const std::array<float, 4>& knobs, const char* step) {
        const Shot want = reference(knobs, env);
        Shot got;
        const bool same = waitFor([&] {
            got = screenshot(dpy, w);
            return mismatches(got, want) == 0;
        });
        if (const char* shots = std::getenv("ZK_X11_TEST_SHOTS")) {
            writePng(got, std::string(shots) + "/" + step + ".png");
            writePng(want, std::string(shots) + "/" + step + "-reference.png");
        }
        EXPECT_TRUE(same) << step << ": " << mismatches(got, want)
                          << " pixels differ from the reference (set ZK_X11_TEST_SHOTS=DIR to "
                             "keep both pictures)";
    }

    XServer server;
    Display* dpy = nullptr;
    TempDir dir;
    std::vector<std::string> env;
};

TEST_F(EditorTool, KnobsGripAndCloseLikeAPerson) {
    const std::string out = dir.file("played.wav");
    Child editor({ZK_TOOL, "editor", "--demo", "--no-audio", "--scale", "1", "--out", out}, env,
                 dir.file("stdout"), dir.file("stderr"));
    ASSERT_TRUE(editor.started());
    const Window w = findEditor();
    ASSERT_NE(w, 0u) << slurp(dir.file("stderr"));
    auto at = [&](int x, int y) { return pointerAt(dpy, w, x, y); };
    auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    expectShows(w, {0, 0, 0, 0}, "0-open");

    // HIGH dragged 90 pixels up: 3.
    ASSERT_EQ(xdo(plus(plus(plus(at(95, 340), {"mousedown", "1"}), at(95, 295)),
                       plus(at(95, 250), {"mouseup", "1"})),
                  env),
              "");
    expectShows(w, {0, 3, 0, 0}, "1-high-dragged");

    // Double-clicked: back to its default, 0.
    ASSERT_EQ(xdo(plus(at(95, 340), {"click", "--repeat", "2", "--delay", "60", "1"}), env), "");
    expectShows(w, {0, 0, 0, 0}, "2-high-double-clicked");

    // One wheel line up on BASS: 1/150 of its travel, 0.04.
    ASSERT_EQ(xdo(plus(at(95, 238), {"click", "4"}), env), "");
    expectShows(w, {0.04f, 0, 0, 0}, "3-bass-wheel");

    // SURROUND dragged 80 pixels up with Shift held: the fine rate, 5 · 80 / 1600.
    ASSERT_EQ(xdo(plus(plus(plus(plus({"keydown", "shift"}, at(95, 442)), {"mousedown", "1"}),
                            at(95, 402)),
                       plus(at(95, 362), {"mouseup", "1", "keyup", "shift"})),
                  env),
              "");
    expectShows(w, {0.04f, 0, 0.25f, 0}, "4-surround-fine");

    // The grip dragged 38 pixels right: scale 1.2, the window follows, saved at the release.
    ASSERT_EQ(xdo(plus(plus(plus(at(185, 685), {"mousedown", "1"}), at(204, 685)),
                       plus(at(223, 685), {"mouseup", "1"})),
                  env),
              "");
    XWindowAttributes a{};
    EXPECT_TRUE(waitFor([&] {
        XGetWindowAttributes(dpy, w, &a);
        return a.width == 228 && a.height == 828;
    })) << a.width
        << " x " << a.height;

    // The scale is saved at the release, in the user's defaults.
    const std::string defaultsPath = dir.path() + "/zelvik/defaults.json";
    double saved = 0;
    EXPECT_TRUE(waitFor([&] {
        try {
            std::ifstream in(defaultsPath);
            const auto json = nlohmann::json::parse(in);
            saved = json.at("ZELVIK.tolvalite500m.uiScale").get<double>();
            return std::fabs(saved - 1.2) < 1e-9;
        } catch (const std::exception&) {
            return false;
        }
    })) << "saved scale "
        << saved << " in " << defaultsPath;

    // Closed as a window manager closes it.
    askToClose(dpy, w);
    EXPECT_EQ(editor.wait(kLimit), 0);
    EXPECT_EQ(slurp(dir.file("stdout")), "--bass 0.04 --high 0 --surround 0.25 --tube 0\n");
    EXPECT_EQ(slurp(dir.file("stderr")), "");

    // What was played was recorded, whole and in the source's format.
    SF_INFO info{};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_GT(info.frames, 0);
    sf_close(file);
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"played.wav", "stderr", "stdout", "zelvik"}));
}

// A default output that takes audio as fast as it comes (ALSA's null sink, named in the
// .asoundrc of a private HOME) keeps no time: the editor notices, says so once, and carries on
// paced by the clock, as it does when a device goes away. Ctrl-C then ends the session. A
// sanitizer build may render at about real time, and then the sink seems to keep time: the
// device path still runs (rendering and recording from the audio thread) and ends cleanly.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRendersFasterThanRealTime = false;
#else
constexpr bool kRendersFasterThanRealTime = true;
#endif

TEST_F(EditorTool, ADeviceThatKeepsNoTimeGivesWayToTheClock) {
    std::ofstream(dir.file(".asoundrc")) << "pcm.!default { type null }\n";
    env.push_back("HOME=" + dir.path());
    Child editor({ZK_TOOL, "editor", "--demo", "--out", dir.file("played.wav")}, env,
                 dir.file("stdout"), dir.file("stderr"));
    const Window w = findEditor();
    ASSERT_NE(w, 0u) << slurp(dir.file("stderr"));
    const std::string said =
        "tolvalite editor: the audio device does not keep time; playing on, paced by the clock\n";
    if (kRendersFasterThanRealTime)
        EXPECT_TRUE(waitFor([&] { return slurp(dir.file("stderr")) == said; }))
            << slurp(dir.file("stderr"));
    else
        std::this_thread::sleep_for(std::chrono::seconds(2)); // let the device ask for a while
    editor.signal(SIGINT); // Ctrl-C ends it as cleanly as closing the window
    EXPECT_EQ(editor.wait(kLimit), 0);
    EXPECT_EQ(slurp(dir.file("stdout")), "--bass 0 --high 0 --surround 0 --tube 0\n");
    const std::string err = slurp(dir.file("stderr"));
    EXPECT_TRUE(err == said || (!kRendersFasterThanRealTime && err.empty())) << err;
    SF_INFO info{};
    SNDFILE* file = sf_open(dir.file("played.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_GT(info.frames, 0);
    sf_close(file);
}

// The X server going away (a session ending under the editor) is no crash: the session ends
// as if the window had been closed, with the settings printed.
TEST(EditorToolDisplay, AServerThatGoesAwayEndsTheSessionCleanly) {
    TempDir dir;
    auto server = std::make_unique<XServer>();
    ASSERT_TRUE(server->running()) << server->error();
    const std::vector<std::string> env{
        "DISPLAY=" + server->display(), "XDG_CONFIG_HOME=" + dir.path(), "ZK_BACKING_SCALE=1",
        "ZK_UPDATE_URL=http://127.0.0.1:9/releases.json", "LSAN_OPTIONS=print_suppressions=0"};
    Child editor({ZK_TOOL, "editor", "--demo", "--no-audio"}, env, dir.file("stdout"),
                 dir.file("stderr"));
    Display* dpy = XOpenDisplay(server->display().c_str());
    ASSERT_NE(dpy, nullptr);
    const Window w = findEditorWindow(dpy);
    XCloseDisplay(dpy); // ours must not be open when the server goes
    ASSERT_NE(w, 0u) << slurp(dir.file("stderr"));
    server.reset();
    EXPECT_EQ(editor.wait(kLimit), 0) << slurp(dir.file("stderr"));
    EXPECT_EQ(slurp(dir.file("stdout")), "--bass 0 --high 0 --surround 0 --tube 0\n");
}

struct Refusal {
    const char* name;
    std::vector<std::string> args; // after "editor"
    std::vector<std::string> env;
    const char* message; // what follows "tolvalite editor: " on the one line
    bool whole = true;   // false: the line only contains it
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

const Refusal kRefusals[] = {
    {"NoDisplay", {"--demo"}, {"DISPLAY="}, "cannot open the X display (DISPLAY is not set)"},
    {"NoSuchDisplay", {"--demo"}, {"DISPLAY=:999999"}, "cannot open the X display \":999999\""},
    {"UnitWithoutViewFactory",
     {"--demo", "--bundle", testBundle("none")},
     {"DISPLAY=:999999"},
     "the unit names no view factory (its editor property gives error -10879)"},
    {"FactorySymbolMissing",
     {"--demo", "--bundle", testBundle("miss")},
     {"DISPLAY=:999999"},
     "no view factory \"EDITORTEST_Missing\" in the bundle",
     false},
    {"BundleCannotBeOpened",
     {"--demo", "--bundle", "/nonexistent/X.component"},
     {},
     "cannot open bundle '/nonexistent/X.component': not a folder (error -43)"},
    {"NoInput", {}, {}, "give one input file or --demo: editor IN (or editor --demo)"},
    {"InputAndDemo",
     {"in.wav", "--demo"},
     {},
     "give one input file or --demo: editor IN (or editor --demo)"},
    {"MissingInput", {"/nonexistent/in.wav"}, {}, "cannot open '/nonexistent/in.wav'", false},
    {"ScaleTooLarge",
     {"--demo", "--scale", "2.5"},
     {},
     "--scale wants a number from 0.4 to 2, got '2.5'"},
    {"ScaleNotANumber",
     {"--demo", "--scale", "big"},
     {},
     "--scale wants a number from 0.4 to 2, got 'big'"},
};

class EditorToolRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(EditorToolRefusal, OneLineAndExitOne) {
    const Refusal& r = GetParam();
    TempDir dir;
    std::vector<std::string> args{"editor"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    std::vector<std::string> env = r.env;
    env.push_back("XDG_CONFIG_HOME=" + dir.path());
    const ToolResult result = runTool(args, dir.path(), env);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    if (r.whole) {
        EXPECT_EQ(result.err, std::string("tolvalite editor: ") + r.message + "\n");
    } else {
        EXPECT_EQ(result.err.rfind("tolvalite editor: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_TRUE(dir.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(All, EditorToolRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& each) { return std::string(each.param.name); });

} // namespace
} // namespace zk::test
