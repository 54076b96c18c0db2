#include "validate/Isolated.h"

#include "Interrupts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zk::validate {
namespace {

using Clock = std::chrono::steady_clock;

// The child's last mark: its body returned. Report writes 'P' and 'F' for its lines.
constexpr char kDone = 'D';

// How often the parent looks whether the child has ended while the pipe stays open (something
// the child started holds it, or the child closed it and goes on).
constexpr int kTickMs = 50;

// The process group of the child now running, 0 when none; ended from the interrupt handler.
std::atomic<pid_t> runningGroup{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from a signal handler");

void endRunningGroup() {
    const pid_t group = runningGroup.load(std::memory_order_relaxed);
    if (group > 0) kill(-group, SIGKILL);
}

std::string signalName(int signo) {
    const char* abbrev = sigabbrev_np(signo);
    return "signal " + std::to_string(signo) +
           (abbrev ? std::string(" (SIG") + abbrev + ")" : std::string());
}

// True once the child has ended. It is left unreaped, so that its id, which is also its
// group's, cannot be given to another process before the group is ended.
bool hasEnded(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// The signal that stopped the child, or 0 when it is not stopped.
int stopSignal(pid_t child) {
    siginfo_t info{};
    if (waitid(P_PID, child, &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child)
        return info.si_status;
    return 0;
}

// What the parent saw of a child until it had ended and its pipe was read, or the deadline.
struct Watch {
    int passed = 0, failed = 0;
    bool done = false;   // the body returned
    bool closed = false; // the pipe reached its end
    bool ended = false;  // the child ended
    bool late = false;   // the deadline passed before the child ended
};

Watch watch(pid_t child, int fd, double seconds) {
    Watch w;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    char marks[256];
    while (tool::interruptReceived() == 0) {
        if (!w.ended) w.ended = hasEnded(child);
        if (w.ended && w.closed) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            w.late = !w.ended;
            break;
        }
        const int tick = static_cast<int>(std::min<long long>(left, kTickMs));
        if (w.closed) { // the child goes on without its pipe: wait for its end
            poll(nullptr, 0, tick);
            continue;
        }
        // Once the child has ended, only what it left in the pipe is still read.
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, w.ended ? 0 : tick);
        if (ready == 0 && w.ended) break;
        if (ready <= 0) continue;
        const ssize_t n = read(fd, marks, sizeof marks);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            w.closed = true;
            continue;
        }
        for (ssize_t k = 0; k < n; ++k) {
            w.passed += marks[k] == 'P';
            w.failed += marks[k] == 'F';
            w.done = w.done || marks[k] == kDone;
        }
    }
    return w;
}

[[noreturn]] void runChild(std::FILE* out, const std::function<int(Report&)>& body, int tallyFd,
                           pid_t parent) {
    setpgid(0, 0);
    // Ends with the validator, should that be killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    for (int signo : tool::kInterruptSignals)
        std::signal(signo, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    // Out of the terminal's foreground group, the report's own lines would stop the child on
    // a terminal set to stop background writers ("stty tostop").
    std::signal(SIGTTOU, SIG_IGN);
    Report own(out, tallyFd);
    const int status = body(own);
    std::fflush(out);
    while (::write(tallyFd, &kDone, 1) < 0 && errno == EINTR) {
    }
    _exit(status);
}

} // namespace

void endGroupsOnInterrupt() {
    tool::recordInterrupts(endRunningGroup);
}

int runIsolated(Report& report, std::FILE* out, const std::string& group,
                const std::function<int(Report&)>& body, double seconds) {
    std::fflush(out);
    std::fflush(stderr);
    int tally[2];
    if (pipe2(tally, O_CLOEXEC) != 0) return body(report);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(tally[0]);
        close(tally[1]);
        return body(report);
    }
    if (child == 0) {
        close(tally[0]);
        runChild(out, body, tally[1], parent);
    }
    close(tally[1]);
    // Made here as well as in the child, so the group exists before it can be ended.
    setpgid(child, child);
    runningGroup.store(child, std::memory_order_relaxed);
    const Watch w = watch(child, tally[0], seconds);
    const int stoppedBy = w.late ? stopSignal(child) : 0;
    // The whole group goes: a child past its deadline (stopped or not), and whatever it
    // started that is still there; the child by its own id too, should it have left the group.
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    runningGroup.store(0, std::memory_order_relaxed);
    close(tally[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    report.add(w.passed, w.failed);
    if (tool::interruptReceived() != 0) return -1;

    const std::string toTheEnd = group + " checks run to their end";
    if (w.late) {
        report.fail(toTheEnd, "an end within " + number(seconds) + " s",
                    (stoppedBy ? "the process stopped by " + signalName(stoppedBy)
                               : std::string("no end")) +
                        "; its process group was ended");
        return -1;
    }
    if (WIFSIGNALED(status)) {
        report.fail(toTheEnd, "no crash", "a crash: " + signalName(WTERMSIG(status)));
        return -1;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!w.done) {
        // exit() inside the unit, or a sanitizer's report of a crash.
        report.fail(toTheEnd, "the end of the checks",
                    "the unit ended the process early (exit status " + std::to_string(code) + ")");
        return -1;
    }
    if (!w.closed)
        report.fail(group + " checks leave no process behind", "none",
                    "a process that kept the validator's pipe open; its process group was ended");
    if (w.passed + w.failed == 0) report.fail(group + " checks", "at least one check", "none");
    return code;
}

} // namespace zk::validate
