// The two plug-ins of TolvaLite.clap, mono and stereo: what a host's scan shows of each, and the
// channel count the instance is built for. [thread-safe] constant data.
#pragma once

#include "abi/Plugin.h"

#include <cstdint>
#include <span>

namespace zk::clap {

struct Layout {
    const clap_plugin_descriptor_t* descriptor;
    uint32_t channels; // inputs equal outputs
};

// Mono first, then stereo (the factory's index order).
std::span<const Layout> layouts();
// The plug-in `id` names, or null for any id that is not one of ours.
const Layout* findLayout(const char* id);

} // namespace zk::clap
