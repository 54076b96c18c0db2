// The four knobs' options on the command line, in parameter order: what render and snapshot
// take and what the editor prints for render.
#pragma once

namespace zk::tool {

inline constexpr const char* kKnobOptions[4] = {"--bass", "--high", "--surround", "--tube"};

} // namespace zk::tool
