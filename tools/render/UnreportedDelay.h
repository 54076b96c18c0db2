// What the render compensates beyond the latency a unit reports. TolvaLite reports only its
// limiter's look-ahead (Audio Unit hosts and the validator rely on that figure); its resampling
// filters delay the output a few frames more, which the render takes off as well, so the output
// lines up with the input to the frame. Other units are taken at their word.
#pragma once

#include <zkplatform/AudioUnitHost.h>

#include <cstdint>

namespace zk::render {

// Frames to add to the reported latency of the component `description` at `sampleRate`: the
// engine's own figure for TolvaLite (told by its type, subtype and manufacturer), else 0.
int64_t unreportedDelay(const AudioComponentDescription& description, double sampleRate);

} // namespace zk::render
