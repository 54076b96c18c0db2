/*
 * Keeps the last stop signal in an atomic that ordinary code can poll, and lets the handler call
 * one hook as well. The hook is stored before the handlers go in and the signals are unblocked
 * last, so a signal already pending finds both ready.
 */
#include "Interrupts.h"

#include <atomic>

namespace zk::tool {
namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");
void (*afterInterrupt)() = nullptr; // set before the handlers are installed

extern "C" void recordInterrupt(int signo) {
    // A second signal overwrites the first: SIGINT then SIGTERM leaves SIGTERM.
    received.store(signo, std::memory_order_relaxed);
    if (afterInterrupt != nullptr) afterInterrupt();
}

} // namespace

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : kInterruptSignals)
        sigaddset(&set, signo);
    return set;
}

void unblockInterrupts() {
    const sigset_t set = interruptSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void recordInterrupts(void (*then)()) {
    afterInterrupt = then;
    struct sigaction action {};
    action.sa_handler = recordInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signo : kInterruptSignals)
        sigaction(signo, &action, nullptr);
    unblockInterrupts();
    std::signal(SIGPIPE, SIG_IGN);
}

int interruptReceived() {
    return received.load(std::memory_order_relaxed);
}

} // namespace zk::tool
