// The LV2 build's plug-in binary (the build's tolvalite.lv2/tolvalite.so), loaded and run as an
// LV2 host runs it: what the VST3 plug-in's output is compared with.
#pragma once

#include "Render.h"

#include <functional>
#include <string>
#include <vector>

namespace zk::vst3::test {

// A knob's or the switch's new plain value from a frame on (a host changes it before the block
// starting there); the switch (plugin::kBypassId) 1 for bypassed.
struct Setting {
    int64 frame;
    ParamID id;
    float value;
};

// `in` in blocks of `block` frames, the knobs at `knobs` (plain, table order) from the start,
// `settings` applied at the starts of the blocks they fall on. Empty after recording a failure.
Planar renderLv2Binary(const Planar& in, double rate, const std::vector<float>& knobs, int32 block,
                       const std::vector<Setting>& settings = {});

} // namespace zk::vst3::test
