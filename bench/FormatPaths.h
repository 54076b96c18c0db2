// One way into the shipped plug-in per format, for the formats benchmark: the component bundle
// through the host runtime first (the reference), then each plug-in binary (LV2, CLAP, VST3)
// through its own entry points, as a host of that format drives it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zk::bench {

class FormatPath {
public:
    virtual ~FormatPath() = default;
    virtual std::string name() const = 0;
    // Loads, instantiates and starts the plug-in: `channels` in and out, blocks of `block`.
    virtual bool open(uint32_t channels, uint32_t block, double rate) = 0;
    // One block, knobs at 4/3/3/4.
    virtual void render(const float* const* in, float* const* out, uint32_t frames) = 0;
};

// The component first.
std::vector<std::unique_ptr<FormatPath>> formatPaths();

} // namespace zk::bench
