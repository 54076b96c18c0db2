// Test material and the two ways through the effect the wrapper must agree with: the LV2
// descriptor in host blocks of any pattern, and the component's render cycle in fixed blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zk::lv2::test {

using Planar = std::vector<std::vector<float>>; // one vector per channel

struct Knobs {
    float bass = 0, high = 0, surround = 0, tube = 0;
};

// New knob values from `frame` on; a renderer applies them before the block that starts there.
struct Change {
    size_t frame;
    Knobs knobs;
};

// Bass line, partials, a pluck and a little noise, different per channel; peak about `level`.
Planar musicLike(int channels, int frames, double rate, float level = 0.4f);

// Through the LV2 descriptor (0 mono, 1 stereo by channel count), host blocks taken from
// `pattern` in turn. The latency port's value is stored in `latency` when given. The enabled
// port takes the values of `enabled` block by block in turn (none: 1 throughout).
Planar renderLv2(const Planar& in, double rate, const Knobs& knobs,
                 const std::vector<uint32_t>& pattern, float* latency = nullptr,
                 const std::vector<Change>& changes = {}, const std::vector<float>& enabled = {});

// Through the effect's own render cycle (zk::AudioUnitBase::render with a render callback),
// as the component's hosts drive it, in blocks of `block` frames.
Planar renderComponent(const Planar& in, double rate, const Knobs& knobs, uint32_t block = 512,
                       const std::vector<Change>& changes = {});

// 10·log10(Σ(a−b)² / Σb²) over frames [from, to) of every channel; −infinity when equal.
double errorEnergyDb(const Planar& a, const Planar& b, size_t from = 0,
                     size_t to = std::numeric_limits<size_t>::max());

} // namespace zk::lv2::test
