// Ctrl-C and termination requests during a snapshot: the handler only records the signal; the
// drawing polls it between strips and unwinds, so the temporary picture is removed.
#pragma once

namespace zk::snapshot {

// Installs handlers for SIGINT, SIGTERM and SIGHUP and ignores SIGPIPE and SIGXFSZ (a closed pipe
// on stdout must not kill the process before it cleans up). Main thread, once per process.
void installInterruptHandlers();

// The number of the signal received, or 0.
int pendingInterrupt();

} // namespace zk::snapshot
