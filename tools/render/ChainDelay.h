// How far behind its input a unit's output comes, for the render to compensate. TolvaLite's
// component reports only its limiter's look-ahead (its hosts and the validator rely on that
// figure); its resampling filters delay the output a few frames more. For TolvaLite (told by
// the component description its bundle declares) the render takes the whole chain's delay from
// the plug-in core, the figure every other format reports, so the output lines up with the input
// to the frame. Other units are taken at their word.
#pragma once

#include <zkplatform/AudioUnitHost.h>

#include <cstdint>

namespace zk::render {

// Frames at `sampleRate` for the initialised unit of `description` that reports
// `reportedFrames` of latency.
int64_t chainDelay(const AudioComponentDescription& description, int64_t reportedFrames,
                   double sampleRate);

} // namespace zk::render
