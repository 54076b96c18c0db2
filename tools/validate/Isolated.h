// Each group of checks runs in a child process, so that a unit that crashes, hangs or ends its
// host takes only its own group down: the validator reports that as a FAIL line naming the group
// and what happened, and goes on with the next group. The child prints its lines as it makes
// them and tallies each into a pipe, so the parent's count includes them even when the child
// dies; a last mark tells the parent the group ran to its end.
//
// The parent owns the deadline: the child runs in a process group of its own, and when the
// deadline passes (the unit hangs, blocks every signal, or stops itself), or when the child has
// ended but something it started still holds the pipe, the parent ends the whole group. A unit
// cannot keep the validator waiting past the deadline.
#pragma once

#include "validate/Report.h"

#include <functional>
#include <string>

namespace zk::validate {

// A group that has not finished after this long is ended and reported.
inline constexpr double kGroupSeconds = 120;

// Runs `body` with a report of its own in a child process and returns what `body` returned,
// or -1 when the group did not run to its end (a signal, an early exit, the deadline, an
// interrupt). A group that ends early, runs past `seconds`, leaves a process holding the pipe
// or runs no check is reported as a failure of `group`. Where no child can be made, runs
// `body` in this process.
int runIsolated(Report& report, std::FILE* out, const std::string& group,
                const std::function<int(Report&)>& body, double seconds);

// [main thread] Lets Ctrl-C, SIGTERM and SIGHUP end the running group with the validator.
void endGroupsOnInterrupt();

} // namespace zk::validate
