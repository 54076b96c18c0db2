#pragma once
// The sample rates the engine is designed for, and so the rates every format of the plug-in
// accepts: 8 kHz to 768 kHz.

namespace zk {

inline constexpr double kLowestSampleRate = 8000.0;
inline constexpr double kHighestSampleRate = 768000.0;

// False for NaN too.
constexpr bool isSupportedSampleRate(double rate) {
    return rate >= kLowestSampleRate && rate <= kHighestSampleRate;
}

} // namespace zk
