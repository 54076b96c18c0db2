// The CLAP build's plug-in (the build's TolvaLite.clap), loaded and run as a CLAP host runs it,
// with the smallest host that will do: what the VST3 plug-in's output is compared with.
#pragma once

#include "Lv2Binary.h"

namespace zk::vst3::test {

// As renderLv2Binary: the knobs by params.flush before activation, the settings as parameter
// events at the starts of the blocks they fall on.
Planar renderClapBinary(const Planar& in, double rate, const std::vector<float>& knobs, int32 block,
                        const std::vector<Setting>& settings = {});

} // namespace zk::vst3::test
