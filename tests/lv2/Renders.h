// Test material and the two ways through the effect the wrapper must agree with: the LV2
// descriptor in host blocks of any pattern, and the component's render cycle in fixed blocks.
#pragma once

#include "Planar.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zk::lv2::test {

// Test signals and measures (tests/common/Planar.h).
using zk::test::delayed;
using zk::test::errorEnergyDb;
using zk::test::largestStep;
using zk::test::musicLike;
using zk::test::peakFrame;
using zk::test::Planar;
using zk::test::sine;

struct Knobs {
    float bass = 0, high = 0, surround = 0, tube = 0;
};

// New knob values from `frame` on; a renderer applies them before the block that starts there.
struct Change {
    size_t frame;
    Knobs knobs;
};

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

} // namespace zk::lv2::test
