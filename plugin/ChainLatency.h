// The whole chain's delay, in frames at a rate: the limiter's look-ahead plus the delay of the
// engine's resampling filters. Every format reports this (the component alone reports only
// the look-ahead, as its hosts expect), and the render command compensates it.
#pragma once

#include <cstdint>

namespace zk {
class TolvaLiteDSP;
}

namespace zk::plugin {

// The delay of an engine prepared for `rate`. Allocates (it measures the resamplers on an
// engine of its own): for set-up, never the audio thread.
uint32_t chainLatencyFrames(const TolvaLiteDSP& prepared, double rate);
// The same for a rate the caller has no engine for; 0 for a rate the effect does not take.
uint32_t chainLatencyFrames(double rate);

} // namespace zk::plugin
