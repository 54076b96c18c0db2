// What the tests of our own .clap share: the built file opened once, an instance in the test
// host, test signals, and a render of a signal through the instance in host blocks of any
// pattern, with parameter events at chosen frames.
#pragma once

#include "ClapHost.h"

#include <cstdint>
#include <limits>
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

using Planar = std::vector<std::vector<float>>; // one vector per channel

// Bass line, partials, a pluck and a little noise, different per channel; peak about 0.4.
Planar musicLike(int channels, size_t frames, double rate);
Planar sine(int channels, size_t frames, double rate, double hz, float level);
// `in` delayed by `frames` (the same length).
Planar delayed(const Planar& in, size_t frames);
// 10·log10(Σ(a−b)² / Σb²) over frames [from, to) of every channel; −infinity when equal.
double errorDb(const Planar& a, const Planar& b, size_t from = 0,
               size_t to = std::numeric_limits<size_t>::max());
// The largest step between neighbouring samples of any channel from `from` on.
float largestStep(const Planar& p, size_t from);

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
