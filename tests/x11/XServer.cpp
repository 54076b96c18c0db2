#include "XServer.h"

#include "Wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace zk::test {
namespace {

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env(extra);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) env.push_back(entry);
    }
    return env;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& outPath, const std::string& errPath, int passFd = -1) {
    std::vector<std::string> argStore(args), envStore = mergedEnvironment(env);
    std::vector<char*> argv, envp;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int exitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

XServer::XServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "no pipe";
        return;
    }
    // Xvfb writes the display number it claimed to descriptor 3 once it accepts clients.
    pid_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x1024x24"},
                 {}, "/dev/null", "/dev/null", fds[1]);
    close(fds[1]);
    if (pid_ <= 0) {
        close(fds[0]);
        error_ = "cannot start Xvfb (is it installed? scripts/deps.sh installs it)";
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not report a display";
        return;
    }
    display_ = ":" + number;
}

XServer::~XServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

void XServer::pause() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void XServer::kill() {
    const pid_t pid = pid_;
    pid_ = -1;
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

Child::Child(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& outPath, const std::string& errPath)
    : pid_(spawn(args, env, outPath, errPath)) {}

Child::~Child() {
    if (pid_ <= 0 || status_ >= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
}

int Child::wait(double seconds) {
    if (pid_ <= 0) return -1;
    if (status_ >= 0) return exitCode(status_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return exitCode(status);
        }
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Child::signal(int signo) {
    if (pid_ > 0 && status_ < 0) kill(pid_, signo);
}

int runQuiet(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const pid_t pid = spawn(args, env, "/dev/null", "/dev/null");
    if (pid <= 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return exitCode(status);
}

void askToClose(Display* dpy, Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    XSendEvent(dpy, window, False, NoEventMask, &close);
    XSync(dpy, False);
}

std::vector<std::string> pointerAt(Display* dpy, Window window, int x, int y) {
    int x0 = 0, y0 = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x0, &y0, &child);
    return {"mousemove", std::to_string(x0 + x), std::to_string(y0 + y)};
}

std::vector<std::string> xdotoolAt(Display* dpy, Window window,
                                   const std::vector<std::string>& words) {
    std::vector<std::string> command{"xdotool"};
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "at" && i + 2 < words.size()) {
            const auto move =
                pointerAt(dpy, window, std::stoi(words[i + 1]), std::stoi(words[i + 2]));
            command.insert(command.end(), move.begin(), move.end());
            i += 2;
        } else {
            command.push_back(words[i]);
        }
    }
    return command;
}

std::vector<Window> childrenOf(Display* dpy, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(dpy, window, &root, &parent, &children, &count) != 0)
        out.assign(children, children + count);
    if (children != nullptr) XFree(children);
    return out;
}

Window viewableWindowTitled(Display* dpy, const std::string& title, double seconds) {
    Window found = 0;
    pollUntil(
        seconds,
        [&] {
            for (const Window w : childrenOf(dpy, DefaultRootWindow(dpy))) {
                char* name = nullptr;
                XWindowAttributes a{};
                if (XFetchName(dpy, w, &name) && name != nullptr && title == name &&
                    XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable)
                    found = w;
                if (name != nullptr) XFree(name);
                if (found != 0) break;
            }
            return found != 0;
        },
        std::chrono::milliseconds(20));
    return found;
}

} // namespace zk::test
