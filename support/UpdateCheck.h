// The once-per-process check for a newer release: fetches a small JSON manifest in the
// background and stores it in the user's defaults, then raises the generation counter so every
// open panel redraws at its next poll.
#pragma once

#include <cstdint>

namespace zk::ui::update {

// Main thread; returns at once. Runs its sequence at most once per process.
void check();
// Any thread: how many manifests this process has stored so far.
int32_t generation();

} // namespace zk::ui::update
