#pragma once
// Small per-sample pieces of the engine's audio path, kept apart so they can be tested alone.

#include <algorithm>
#include <cstdint>

namespace zk {

// min(max(x, lo), hi) for audio-path values: a NaN stays NaN, so that a broken signal reaches
// the output (where the wrapper catches it) instead of hiding in a closed gate.
constexpr float clampSignal(float x, float lo, float hi) noexcept {
    return std::min(std::max(x, lo), hi);
}

// 32-bit xorshift step (13, 17, 5).
constexpr uint32_t xorshift32(uint32_t s) noexcept {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// A generator word read as a signed 32-bit integer, scaled to -1..1.
inline float noiseSample(uint32_t r) noexcept {
    return static_cast<float>(static_cast<int32_t>(r)) * 0x1p-31f;
}

// Linear-interpolated read `delay` samples behind `write` in a ring of `length` samples.
// `delay` never exceeds the ring (the engine sizes it for 30 ms and reads at most 13 ms), so
// one wrap suffices. Two reads would leave the ring otherwise: a position just below 0 that
// rounds to exactly `length` after the wrap (it is the same point as 0), and a NaN delay from
// NaN envelopes (it reads from the start instead). Finite positions inside the ring read as
// they always did.
inline float readSideDelay(const float* line, int32_t length, int32_t write, float delay) noexcept {
    const float n = static_cast<float>(length);
    float pos = static_cast<float>(write) - delay;
    pos = pos < 0.0f ? pos + n : pos;
    pos = (pos >= 0.0f && pos <= n) ? pos : 0.0f;
    int32_t i0 = static_cast<int32_t>(pos);
    const float fr = pos - static_cast<float>(i0);
    i0 = i0 >= length ? i0 - length : i0;
    const int32_t i1 = i0 + 1 >= length ? i0 + 1 - length : i0 + 1;
    return line[i0] + (line[i1] - line[i0]) * fr;
}

} // namespace zk
