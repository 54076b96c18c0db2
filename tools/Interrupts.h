// The signals that ask a command to stop: Ctrl-C, SIGTERM and SIGHUP. The render command ends at
// once from its own handler (render/Signals.h); the snapshot and the editor record the signal
// here and stop in their own time.
#pragma once

#include <csignal>

namespace zk::tool {

inline constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The three as a set.
sigset_t interruptSet();

// Lets them through: a mask inherited from the parent would hold Ctrl-C back until the command
// ends.
void unblockInterrupts();

// [main thread, once] Handlers for the three that record the signal and then call `then`
// (async-signal-safe; may be null). Reads and writes carry on (SA_RESTART). Also lets them
// through and ignores SIGPIPE, so a closed pipe on stdout cannot kill the process before it
// cleans up.
void recordInterrupts(void (*then)() = nullptr);

// The number of the signal received, or 0.
int interruptReceived();

} // namespace zk::tool
