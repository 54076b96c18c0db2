// Each group of checks runs in a child process, so that a unit that crashes (or hangs) takes
// only its own group down: the validator reports that as a FAIL line naming the group and the
// signal, and goes on with the next group. The child prints its lines as it makes them and
// tallies each into a pipe, so the parent's count includes them even when the child dies.
#pragma once

#include "validate/Report.h"

#include <functional>
#include <string>

namespace zk::validate {

// A group that has not finished after this long is stopped and reported.
inline constexpr unsigned kGroupSeconds = 120;

// Runs `body` with a report of its own in a child process; returns what `body` returned, or
// -1 when a signal stopped the child. A signal, or an exit status other than 0 and
// `expectedFailure` (which `body` returns after reporting its own failure), is reported as a
// failure of `group`. Where no child can be made, runs `body` in this process.
int runIsolated(Report& report, std::FILE* out, const std::string& group,
                const std::function<int(Report&)>& body, int expectedFailure);

} // namespace zk::validate
