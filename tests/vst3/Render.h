// Audio through a started plug-in instance block by block, and the test signals for it.
#pragma once

#include "Vst3Host.h"

#include <functional>
#include <vector>

namespace zk::vst3::test {

using Planar = std::vector<std::vector<float>>; // one vector per channel

// `in` through `plugIn` in blocks of `block` frames (the last may be shorter), as many output
// channels as `in` has. `before(frame)` runs ahead of the block starting at `frame` (to queue
// parameter changes), `after(frame)` after it (to read what the processor reported). Nothing
// here allocates between the first block and the last. A block the processor fails is
// recorded as a test failure.
Planar renderBlocks(PlugIn& plugIn, const Planar& in, int32 block,
                    const std::function<void(int64)>& before = nullptr,
                    const std::function<void(int64)>& after = nullptr);

// A sine of `hz` at `amplitude`, the same on every channel.
Planar sine(int channels, int64 frames, double hz, double rate, float amplitude);

} // namespace zk::vst3::test
