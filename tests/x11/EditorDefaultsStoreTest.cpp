// `tolvalite editor` and `tolvalite snapshot` with a user's defaults store that works against
// them: another process sitting on its lock, a named pipe or a 100 MB file in its place. The
// store is read and written on the main thread, so the window must still come and follow the
// grip, and the setting still be kept. Every wait has a bound: a frozen editor fails the test.
#include "TestEnvironment.h"
#include "ToolRun.h"
#include "Wait.h"
#include "XServer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
// Xlib last: its macros (None, Status...) would break the headers above.
#include <X11/Xlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace zk::test {
namespace {

// Seconds: the editor shows its window in well under one; a store that blocks never lets it.
constexpr double kBound = 10;

template <typename F> bool waitFor(F done) {
    return pollUntil(kBound, done, std::chrono::milliseconds(20));
}

Window findEditorWindow(Display* dpy) {
    return viewableWindowTitled(dpy, "TolvaLite", kBound);
}

std::optional<double> savedScale(const std::string& path) {
    // Only a regular file: opening the pipe of a test case would block this test.
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    try {
        std::ifstream in(path);
        return nlohmann::json::parse(in).at("ZELVIK.tolvalite500m.uiScale").get<double>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The one file set aside beside the store, "" when there is none.
std::string setAside(const std::string& folder) {
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind("defaults.json.corrupt-", 0) == 0)
            return e.path().string();
    return {};
}

// 100 MB of one JSON string: a valid store, far too large to be one.
void writeHugeStore(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "{\"ZELVIK.tolvalite500m.uiScale\": 0.5, \"pad\": \"";
    const std::string chunk(1 << 20, 'a');
    for (int i = 0; i < 100; ++i)
        out << chunk;
    out << "\"}";
}

struct StoreCase {
    const char* name;
    // Readies the folder `config`/zelvik; returns something to call once the window has
    // followed the grip (freeing a held lock), or an empty function.
    std::function<std::function<void()>(const std::string& folder, int& lockFd)> make;
    bool setsAside; // what was in the store's place is kept under another name
};

const StoreCase kCases[] = {
    {"LockHeldByAnotherProcess",
     [](const std::string& folder, int& lockFd) -> std::function<void()> {
         // flock locks of two opens conflict even within one process: to the editor this test
         // is another process that hangs with the lock.
         lockFd =
             ::open((folder + "/defaults.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
         EXPECT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
         return [&lockFd] {
             ::close(lockFd);
             lockFd = -1;
         };
     },
     false},
    {"NamedPipeInPlaceOfTheStore",
     [](const std::string& folder, int&) -> std::function<void()> {
         EXPECT_EQ(::mkfifo((folder + "/defaults.json").c_str(), 0600), 0);
         return {};
     },
     true},
    {"StoreOf100MB",
     [](const std::string& folder, int&) -> std::function<void()> {
         writeHugeStore(folder + "/defaults.json");
         return {};
     },
     true},
};

class EditorDefaultsStore : public ::testing::TestWithParam<StoreCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        dpy = XOpenDisplay(server.display().c_str());
        ASSERT_NE(dpy, nullptr);
        std::filesystem::create_directories(folder);
        env = {"DISPLAY=" + server.display(), "XDG_CONFIG_HOME=" + dir.path(), "ZK_BACKING_SCALE=1",
               "ZK_UPDATE_URL=http://127.0.0.1:9/releases.json",
               "LSAN_OPTIONS=print_suppressions=0"};
    }
    void TearDown() override {
        if (dpy != nullptr) XCloseDisplay(dpy);
        if (lockFd >= 0) ::close(lockFd);
    }

    XServer server;
    Display* dpy = nullptr;
    TempDir dir;
    const std::string folder = dir.path() + "/zelvik";
    std::vector<std::string> env;
    int lockFd = -1;
};

TEST_P(EditorDefaultsStore, WindowComesFollowsTheGripAndTheScaleIsKept) {
    const StoreCase& c = GetParam();
    const std::function<void()> afterDrag = c.make(folder, lockFd);
    const auto start = std::chrono::steady_clock::now();
    Child editor({ZK_TOOL, "editor", "--demo", "--no-audio"}, env, dir.file("stdout"),
                 dir.file("stderr"));
    ASSERT_TRUE(editor.started());
    const Window w = findEditorWindow(dpy);
    ASSERT_NE(w, 0u) << "no window within " << kBound << " s; " << slurp(dir.file("stderr"));
    RecordProperty("msToWindow",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count()));

    // The grip dragged 38 pixels right: scale 1.2, and the window follows. Its release stores
    // the scale; then the grip, now at 1.2 times its place, is dragged 19 pixels back: 1.1. A
    // main thread waiting on the store at the first release would never follow the second.
    auto dragGrip = [&](int x, int y, int dx) {
        std::vector<std::string> drag{"xdotool"};
        for (const auto& part :
             {pointerAt(dpy, w, x, y), std::vector<std::string>{"mousedown", "1"},
              pointerAt(dpy, w, x + dx / 2, y), pointerAt(dpy, w, x + dx, y),
              std::vector<std::string>{"mouseup", "1"}})
            drag.insert(drag.end(), part.begin(), part.end());
        return runQuiet(drag, env);
    };
    auto windowBecomes = [&](int width, int height) {
        XWindowAttributes a{};
        const bool done = waitFor([&] {
            XGetWindowAttributes(dpy, w, &a);
            return a.width == width && a.height == height;
        });
        EXPECT_TRUE(done) << a.width << " x " << a.height << ", not " << width << " x " << height;
        return done;
    };
    ASSERT_EQ(dragGrip(185, 685, 38), 0);
    ASSERT_TRUE(windowBecomes(228, 828));
    ASSERT_EQ(dragGrip(222, 822, -19), 0);
    ASSERT_TRUE(windowBecomes(209, 759));

    const std::string store = folder + "/defaults.json";
    auto saved = [&](double scale) {
        const auto s = savedScale(store);
        return s && std::fabs(*s - scale) < 1e-9;
    };
    if (afterDrag) {
        EXPECT_FALSE(savedScale(store)) << "written under another's lock";
        afterDrag();
    }
    // Kept for the next panel once the store can take it: the newest scale.
    EXPECT_TRUE(waitFor([&] { return saved(1.1); })) << slurp(store).substr(0, 200);
    const std::string aside = setAside(folder);
    EXPECT_EQ(!aside.empty(), c.setsAside);

    askToClose(dpy, w);
    EXPECT_EQ(editor.wait(kBound), 0);
    EXPECT_EQ(slurp(dir.file("stderr")), "");
}

INSTANTIATE_TEST_SUITE_P(All, EditorDefaultsStore, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The snapshot's panel reads the same store: a pipe in its place must not hold it in open().
TEST(SnapshotDefaultsStore, NamedPipeInPlaceOfTheStore) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/zelvik");
    ASSERT_EQ(::mkfifo((dir.path() + "/zelvik/defaults.json").c_str(), 0600), 0);
    Child snapshot({ZK_TOOL, "snapshot", dir.file("out.png"), "--idle"},
                   {"XDG_CONFIG_HOME=" + dir.path(),
                    "ZK_UPDATE_URL=http://127.0.0.1:9/releases.json",
                    "LSAN_OPTIONS=print_suppressions=0"},
                   dir.file("stdout"), dir.file("stderr"));
    ASSERT_TRUE(snapshot.started());
    EXPECT_EQ(snapshot.wait(kBound), 0) << slurp(dir.file("stderr"));
    EXPECT_TRUE(fileExists(dir.file("out.png")));
}

} // namespace
} // namespace zk::test
