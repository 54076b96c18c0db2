// What the window tests need around them: a private X server and child processes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace zk::test {

// An Xvfb of our own on a display number it picks itself (no clash with other servers on the
// machine), local connections only. Stopped by the destructor.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; } // ":N"
    const std::string& error() const { return error_; }
    // Stops the server where it is (SIGSTOP): its clients wait for it until it is killed.
    void pause();
    // Ends the server at once (SIGKILL), as a crash would, and reaps it.
    void kill();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

// A child process with extra environment entries ("NAME=value" replace inherited ones) and its
// output in files.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::string& outPath, const std::string& errPath);
    ~Child(); // kills it if it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits up to `seconds` for the exit; the exit code, 128 + signal, or -1 when it still runs.
    int wait(double seconds);
    void signal(int signo);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Asks a top-level window to close as a window manager does (WM_DELETE_WINDOW), and flushes.
void askToClose(_XDisplay* dpy, unsigned long window);

// xdotool's words that move the pointer to (x, y) in `window`'s own coordinates.
std::vector<std::string> pointerAt(_XDisplay* dpy, unsigned long window, int x, int y);
// The xdotool command of `words`, each "at X Y" among them a move of the pointer to (X, Y) in
// `window`'s own coordinates.
std::vector<std::string> xdotoolAt(_XDisplay* dpy, unsigned long window,
                                   const std::vector<std::string>& words);

// The children of `window`, bottom first; none when it does not exist.
std::vector<unsigned long> childrenOf(_XDisplay* dpy, unsigned long window);

// The viewable top-level window titled `title`, once one is mapped within `seconds`; 0 when none
// comes.
unsigned long viewableWindowTitled(_XDisplay* dpy, const std::string& title, double seconds);

// Runs a command to its end (quietly): its exit code, or -1 when it could not start.
int runQuiet(const std::vector<std::string>& args, const std::vector<std::string>& env);

} // namespace zk::test
