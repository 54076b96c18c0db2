#pragma once
// The delay of the engine's path beyond the look-ahead the effect reports. The effect reports
// only its limiter's look-ahead; hosts that line the output up with the input to the frame
// (the LV2 build's latency port, the render command) add this.

namespace zk {

// Frames by which an impulse through the whole chain (knobs at 0) peaks after the limiter's
// look-ahead, at host rate `sampleRate`: the half-band resamplers' round trip, whose impulse
// response peaks 5 host frames late at any rate (their phase delay is about 4 frames over
// most of the audio band), and at the highest rates the 28 kHz top cut, whose own delay then
// reaches a host frame (6 from about 400 kHz on). Measured on a TolvaLiteDSP prepared for the
// rate, so it follows the engine's design. Allocates; for set-up, never the audio thread.
int unreportedDelayFrames(double sampleRate);

} // namespace zk
