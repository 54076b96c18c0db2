#pragma once
// What the needle meter's reading can be, in dB: from its rest at -20 up to -0.5 (the limiter
// keeps the output below the ceiling, so the needle never swings further). The meter parameter
// declares a wider range (-20 to +3); a value above -0.5 never comes from the engine.

namespace zk {

inline constexpr float kMeterRestDb = -20.0f;
inline constexpr float kMeterTopDb = -0.5f;

} // namespace zk
