// What the tests of our own .clap share: the built file opened once, an instance in the test
// host, test signals, and a render of a signal through the instance in host blocks of any
// pattern, with parameter events at chosen frames.
#pragma once

#include "ClapHost.h"
#include "Planar.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zk::clap::test {

inline const std::string kMonoId = "audio.zelvik.tolvalite.mono";
inline const std::string kStereoId = "audio.zelvik.tolvalite.stereo";
inline const std::string& idFor(int channels) {
    return channels == 1 ? kMonoId : kStereoId;
}

// build/clap-plugins/TolvaLite.clap, opened for the whole test program.
const ClapModule& tolvaLite();

// Test signals and measures (tests/common/Planar.h).
using zk::test::delayed;
using zk::test::errorEnergyDb;
using zk::test::largestStep;
using zk::test::musicLike;
using zk::test::peakFrame;
using zk::test::Planar;
using zk::test::sine;

// A parameter event at a frame of the whole signal.
struct At {
    size_t frame;
    clap_id id;
    double value;
};

// One of our plug-ins in the test host: created, knobs set (flushed while inactive), activated
// for blocks up to kMaxBlock.
inline constexpr uint32_t kMaxBlock = 65536;
class Instance {
public:
    Instance(int channels, double rate = 48000.0, const std::vector<double>& knobs = {},
             bool bypassed = false, HostOptions options = {});
    ClapHost host;
    // `in` through in host blocks taken from `pattern` in turn, the events at their frames.
    Planar render(const Planar& in, const std::vector<uint32_t>& pattern,
                  const std::vector<At>& events = {});
    // Every fault the host recorded, one per line ("" when none).
    std::string faults();
};

// Knobs and the bypass as parameter events at frame 0 (an inactive instance's flush).
std::vector<ParamEvent> knobEvents(const std::vector<double>& knobs);

} // namespace zk::clap::test
