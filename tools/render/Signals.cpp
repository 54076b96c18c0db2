#include "render/Signals.h"

#include "Interrupts.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace zk::render {
namespace {

constexpr int kFatal[] = {SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGSEGV,
                          SIGSYS,  SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2};

// What the handlers read: written by the main thread only while no handler can see a torn
// path (armed is lowered first and raised last).
char tempPath[PATH_MAX + 1];
std::atomic<bool> armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

std::atomic<const char*> activity{"starting"};
std::atomic<bool> published{false};

struct sigaction previousAction[NSIG];

// A handler on the main thread may run after the stack overflowed (a unit recursing).
alignas(16) char alternateStack[256 * 1024];

const char* signalName(int signo) {
    switch (signo) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGILL:
        return "SIGILL";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGSEGV:
        return "SIGSEGV";
    case SIGSYS:
        return "SIGSYS";
    case SIGXCPU:
        return "SIGXCPU";
    case SIGALRM:
        return "SIGALRM";
    case SIGVTALRM:
        return "SIGVTALRM";
    case SIGPROF:
        return "SIGPROF";
    case SIGUSR1:
        return "SIGUSR1";
    case SIGUSR2:
        return "SIGUSR2";
    default:
        return "a signal";
    }
}

// The signals of a fault in the code (the unit's, often), as opposed to a request from outside.
bool isFault(int signo) {
    return signo == SIGSEGV || signo == SIGBUS || signo == SIGILL || signo == SIGFPE ||
           signo == SIGTRAP || signo == SIGSYS || signo == SIGABRT;
}

// Async-signal-safe output: write(2) only.
void say(const char* a, const char* b = "", const char* c = "") {
    for (const char* text : {a, b, c}) {
        size_t left = std::strlen(text);
        while (left > 0) {
            const ssize_t n = ::write(STDERR_FILENO, text, left);
            if (n <= 0) return;
            text += n;
            left -= static_cast<size_t>(n);
        }
    }
}

// True when a temporary file was removed.
bool removeTempFile() {
    if (!armed.exchange(false)) return false;
    ::unlink(tempPath);
    return true;
}

// A progress bar may stand on the terminal's last line: start the message on a clean one.
void clearProgressLine() {
    if (isatty(STDERR_FILENO) == 1) say("\r\033[K");
}

const char* outcome() {
    return published.load() ? ", after the output was written\n" : ", no output written\n";
}

extern "C" void onInterrupt(int signo) {
    removeTempFile();
    clearProgressLine();
    say("tolvalite render: interrupted (", signalName(signo), ")");
    say(outcome());
    ::_exit(128 + signo);
}

extern "C" void onFatal(int signo) {
    removeTempFile();
    clearProgressLine();
    say(isFault(signo) ? "tolvalite render: crashed (" : "tolvalite render: stopped (",
        signalName(signo), ") while ");
    say(activity.load());
    say(outcome());
    // The usual course: the action that was in place before ours (the default, or a
    // sanitizer's reporter), delivered once this handler returns.
    sigaction(signo, &previousAction[signo], nullptr);
    raise(signo);
}

// Installs `handler` for `signo`, except that a signal the parent chose to ignore (nohup, a
// background job) stays ignored; the faults a process cannot ignore are always caught.
void install(int signo, struct sigaction action, void (*handler)(int)) {
    sigaction(signo, nullptr, &previousAction[signo]);
    if (previousAction[signo].sa_handler == SIG_IGN && !isFault(signo)) return;
    action.sa_handler = handler;
    sigaction(signo, &action, nullptr);
}

} // namespace

void installSignalHandlers() {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_mask = tool::interruptSet();
    action.sa_flags = SA_ONSTACK;
    for (int signo : tool::kInterruptSignals)
        install(signo, action, onInterrupt);
    for (int signo : kFatal)
        install(signo, action, onFatal);
    tool::unblockInterrupts();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void setActivity(const char* what) {
    activity.store(what);
}

void armTempFileRemoval(const std::string& path) {
    armed.store(false);
    if (path.size() > PATH_MAX) return;
    std::memcpy(tempPath, path.c_str(), path.size() + 1);
    armed.store(true);
}

void disarmTempFileRemoval() {
    armed.store(false);
}

void markOutputPublished() {
    published.store(true);
}

InterruptsHeld::InterruptsHeld() {
    const sigset_t interrupts = tool::interruptSet();
    sigprocmask(SIG_BLOCK, &interrupts, &previous_);
}

InterruptsHeld::~InterruptsHeld() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace zk::render
