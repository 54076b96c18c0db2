// Where a host's render lines up with its input: the lag at which their cross-correlation
// peaks.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace zk::test {

// Lag (output relative to input: out[k + lag] ~ in[k]) at which the cross-correlation peaks,
// within ±maxLag.
inline long correlationPeakLag(const std::vector<float>& in, const std::vector<float>& out,
                               long maxLag) {
    long best = 0;
    double bestValue = -INFINITY;
    const auto n = static_cast<long>(std::min(in.size(), out.size()));
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (long k = std::max(0L, -lag); k < std::min(n, n - lag); ++k)
            sum += double{in[static_cast<size_t>(k)]} * double{out[static_cast<size_t>(k + lag)]};
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

} // namespace zk::test
