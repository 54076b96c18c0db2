#include "QtractorRig.h"

#include "Wait.h"

#include <signal.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace zk::clap::test {
namespace {

constexpr double kLimit = 20; // seconds for any one step: only a broken host comes near it
constexpr const char* kQtractor = " \u2014 Qtractor"; // every window title of qtractor ends so

// The title Qt gives a window (UTF-8), or "".
std::string titleOf(Display* dpy, Window w) {
    const Atom name = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy, w, name, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return title;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

QtractorRig::QtractorRig(const std::string& clapFolder) {
    if (!x_.running()) {
        fail("no X server: " + x_.error());
        return;
    }
    const std::string home = temp_ / "home";
    const std::string server = "zk-clap-qtractor-" + std::to_string(getpid());
    env_ = {"HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "XDG_RUNTIME_DIR=" + temp_.path(),
            "DISPLAY=" + x_.display(),
            "NO_AT_BRIDGE=1",
            "JACK_DEFAULT_SERVER=" + server,
            "JACK_NO_START_SERVER=1",
            "JACK_NO_AUDIO_RESERVATION=1"};
    // The settings a person would make once: CLAP plug-ins from our folder only, listed first
    // in the plug-in dialog (type 4), their panel opened on insertion, no auto-save.
    zk::test::writeFile(home + "/.config/rncbc.org/Qtractor.conf",
                        "[AutoSave]\nEnabled=false\n\n"
                        "[Default]\nPluginType=4\nPluginActivate=true\n\n"
                        "[Plugins]\nClapPaths=" +
                            clapFolder + "\nOpenEditor=true\nQueryEditorType=false\n");

    // Periods of 1024 frames: the dummy server wedges with shorter ones on a busy machine. A
    // server that gives up while the machine is busy is started again, twice at most.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        jack_ = std::make_unique<zk::test::Child>(
            std::vector<std::string>{"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r",
                                     "48000", "-p", "1024"},
            env_, temp_ / "jackd.out", temp_ / "jackd.err");
        started = zk::test::runQuiet({"jack_wait", "-s", server, "-w", "-t", "20"}, env_) == 0;
    }
    if (!started) {
        fail("the dummy JACK server did not start (jackd2 installed?): " +
             zk::test::readFile(temp_ / "jackd.err"));
        return;
    }
    dpy_ = XOpenDisplay(x_.display().c_str());
    if (dpy_ == nullptr) {
        fail("cannot open the X display");
        return;
    }
    qtractor_ = std::make_unique<zk::test::Child>(std::vector<std::string>{"qtractor"}, env_,
                                                  temp_ / "qtractor.out", temp_ / "qtractor.err");
    if (!qtractor_->started()) {
        fail("cannot start qtractor (scripts/deps.sh installs it)");
        return;
    }
    // The engine's complaint about the missing sequencer comes first; then a fresh session.
    if (const Window error = window("Error", kQtractor, kLimit))
        xdotool({"windowfocus", "--sync", std::to_string(error), "key", "Return"});
    main_ = window("Untitled", kQtractor, kLimit);
    if (main_ == 0) fail("qtractor's main window did not come");
}

QtractorRig::~QtractorRig() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
    // Asked first, then ended: the members' destructors kill whatever still runs.
    for (auto* child : {qtractor_.get(), jack_.get()}) {
        if (child == nullptr) continue;
        child->signal(SIGTERM);
        child->wait(5);
    }
}

bool QtractorRig::fail(const std::string& why) {
    if (!error_.empty()) return false;
    error_ = why;
    // The screen as it was, for whoever reads the failure.
    if (dpy_ != nullptr) screenshot("failure");
    return false;
}

std::string QtractorRig::output() const {
    return zk::test::readFile(temp_ / "qtractor.out") + zk::test::readFile(temp_ / "qtractor.err");
}

bool QtractorRig::xdotool(const std::vector<std::string>& words) {
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), words.begin(), words.end());
    return zk::test::runQuiet(args, env_) == 0;
}

unsigned long QtractorRig::window(const std::string& prefix, const std::string& suffix,
                                  double seconds) {
    Window found = 0;
    zk::test::pollUntil(
        seconds,
        [&] {
            for (const Window w : zk::test::childrenOf(dpy_, DefaultRootWindow(dpy_))) {
                XWindowAttributes a{};
                const std::string title = titleOf(dpy_, w);
                if (title.rfind(prefix, 0) == 0 && endsWith(title, suffix) &&
                    XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable) {
                    found = w;
                    break;
                }
            }
            return found != 0;
        },
        std::chrono::milliseconds(50));
    return found;
}

ScreenRect QtractorRig::insertPlugin(const std::string& name) {
    if (!ready()) return {};
    // Track > Add Track... (the menu's first entry).
    xdotool({"windowfocus", "--sync", std::to_string(main_), "key", "alt+t", "sleep", "0.5", "key",
             "Return"});
    const Window track = window("Track", kQtractor, kLimit);
    if (track == 0) return fail("the track dialog did not open"), ScreenRect{};
    // An audio track (Alt+A), its Plugins tab, and that tab's Add... (Alt+A there).
    xdotool({"windowfocus", "--sync", std::to_string(track), "key", "alt+a", "sleep", "0.3", "key",
             "ctrl+Tab", "sleep", "0.3", "key", "alt+a"});
    const Window plugins = window("Plugins", kQtractor, kLimit);
    if (plugins == 0) return fail("the plug-in dialog did not open"), ScreenRect{};
    // The name in the search field narrows the CLAP list; the first entry is taken.
    xdotool({"windowfocus", "--sync", std::to_string(plugins), "type", "--delay", "30", name});
    xdotool({"windowfocus", "--sync", std::to_string(plugins), "sleep", "1", "key", "Tab", "Tab",
             "sleep", "0.3", "key", "Home", "space", "sleep", "0.3", "key", "Return"});
    const Window editor = window(name + " - ", kQtractor, kLimit);
    if (editor == 0) return fail("the plug-in's panel did not open"), ScreenRect{};
    // Its final place and size, once qtractor has laid it out.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    XWindowAttributes a{};
    XGetWindowAttributes(dpy_, editor, &a);
    return ScreenRect{a.x, a.y, a.width, a.height};
}

ScreenShot QtractorRig::screenshot(const std::string& name) {
    ScreenShot shot;
    const std::string ppm = temp_ / (name + ".ppm");
    if (zk::test::runQuiet({"import", "-window", "root", "-depth", "8", ppm}, env_) != 0)
        return shot;
    zk::test::runQuiet({"convert", ppm, temp_ / (name + ".png")}, env_);
    // Binary PPM: "P6 W H 255" then RGB bytes.
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> shot.width >> shot.height >> max;
    in.get();
    if (magic != "P6" || max != 255 || shot.width <= 0 || shot.height <= 0) return ScreenShot{};
    std::vector<unsigned char> bytes(static_cast<size_t>(shot.width) * shot.height * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) return ScreenShot{};
    for (size_t i = 0; i < bytes.size(); i += 3)
        shot.rgb.push_back(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    return shot;
}

} // namespace zk::clap::test
