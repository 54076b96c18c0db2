#include "snapshot/Interrupt.h"

#include <atomic>
#include <csignal>

namespace zk::snapshot {
namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

extern "C" void recordSnapshotInterrupt(int signo) {
    received.store(signo, std::memory_order_relaxed);
}

} // namespace

void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = recordSnapshotInterrupt;
    action.sa_flags =
        SA_RESTART; // file reads and writes carry on; the drawing checks between strips
    sigemptyset(&action.sa_mask);
    sigset_t handled;
    sigemptyset(&handled);
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signo, &action, nullptr);
        sigaddset(&handled, signo);
    }
    // A mask inherited from the parent would hold Ctrl-C back until the render ends.
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit then fails with EFBIG, which is reported, instead of
    // killing the process with the temporary picture left behind.
    std::signal(SIGXFSZ, SIG_IGN);
}

int pendingInterrupt() {
    return received.load(std::memory_order_relaxed);
}

} // namespace zk::snapshot
