// The one error type of the snapshot command: a user-facing sentence without the command prefix.
#pragma once

#include "Text.h"

#include <stdexcept>
#include <string>

namespace zk::snapshot {

struct SnapshotError : std::runtime_error {
    explicit SnapshotError(const std::string& message) : std::runtime_error(message) {}
};

// A signal asked the command to stop; nothing was written.
struct Interrupted {
    int signal;
};

// Throws Interrupted when Ctrl-C, SIGTERM or SIGHUP arrived.
void checkInterrupt();

using tool::quoted;

} // namespace zk::snapshot
