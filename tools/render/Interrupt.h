// Ctrl-C and termination requests during a render: the handler only records the signal; the
// render loop polls it between blocks and unwinds, so the temporary output is removed.
#pragma once

namespace zk::render {

// Installs handlers for SIGINT, SIGTERM and SIGHUP and ignores SIGPIPE (a closed pipe on stdout
// must not kill the process before it cleans up). Main thread, once per process.
void installInterruptHandlers();

// The number of the signal received, or 0.
int pendingInterrupt();

} // namespace zk::render
