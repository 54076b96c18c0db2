#include "render/PeakMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zk::render {
namespace {

// The largest |x| of a run, in eight independent lanes so the loop vectorises.
float largestMagnitude(const float* x, size_t count) {
    float lanes[8] = {};
    size_t k = 0;
    for (; k + 8 <= count; k += 8)
        for (size_t l = 0; l < 8; ++l) {
            const float v = std::fabs(x[k + l]);
            lanes[l] = lanes[l] < v ? v : lanes[l];
        }
    float largest = 0;
    for (; k < count; ++k)
        largest = std::max(largest, std::fabs(x[k]));
    for (const float v : lanes)
        largest = std::max(largest, v);
    return largest;
}

using Lane = PeakMeter::Lane;

Lane load(const float* x) {
    Lane v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

Lane magnitude(Lane v) {
    const Lane negated = -v;
    return v > negated ? v : negated;
}

Lane larger(Lane a, Lane b) {
    return a > b ? a : b;
}

size_t countNonFinite(const float* x, size_t count) {
    size_t n = 0;
    for (size_t k = 0; k < count; ++k)
        n += std::isfinite(x[k]) ? 0 : 1;
    return n;
}

} // namespace

PeakMeter::PeakMeter(double sampleRate)
    : factor_(sampleRate < 96000    ? 4
              : sampleRate < 192000 ? 2
                                    : 1),
      phaseTaps_((kTaps + factor_ - 1) / factor_), finiteRun_(phaseTaps_) {
    coeffs_.assign(factor_ * phaseTaps_, 0.0f);
    for (size_t j = 0; j < kTaps; ++j) {
        const double m = static_cast<double>(j) - (kTaps - 1) / 2.0;
        const double x = m * std::numbers::pi / static_cast<double>(factor_);
        const double sinc = std::fabs(m) > 1e-6 ? std::sin(x) / x : 1.0;
        const double window =
            0.5 * (1 - std::cos(2 * std::numbers::pi * static_cast<double>(j) / (kTaps - 1)));
        // Tap j of the whole filter is tap j / factor of phase j % factor.
        coeffs_[(j % factor_) * phaseTaps_ + j / factor_] = static_cast<float>(sinc * window);
    }
    for (size_t p = 0; p < factor_; ++p) {
        float sum = 0;
        for (size_t t = 0; t < phaseTaps_; ++t)
            sum += std::fabs(coeffs_[p * phaseTaps_ + t]);
        gainBound_ = std::max(gainBound_, sum);
    }
    buffer_.assign(phaseTaps_ - 1 + kChunk, 0.0f);
    laneCoeffs_.resize(factor_ * phaseTaps_);
    for (size_t t = 0; t < phaseTaps_; ++t)
        for (size_t p = 0; p < factor_; ++p) {
            const float c = coeffs_[p * phaseTaps_ + t];
            laneCoeffs_[t * factor_ + p] = Lane{c, c, c, c};
        }
}

double PeakMeter::truePeak() const {
    return factor_ == 1 ? samplePeak_ : std::max(truePeak_, samplePeak_);
}

void PeakMeter::add(const float* samples, size_t count) {
    const size_t history = phaseTaps_ - 1;
    while (count > 0) {
        const size_t n = std::min(count, kChunk);
        std::copy_n(samples, n, buffer_.data() + history);
        if (finiteRun_ < phaseTaps_ || countNonFinite(samples, n) > 0) {
            addAroundGaps(n);
        } else {
            const float chunkPeak = largestMagnitude(samples, n);
            samplePeak_ = std::max(samplePeak_, chunkPeak);
            // An interpolated value never exceeds the largest input in its window times the
            // phase's gain (a little margin for rounding): a chunk that cannot raise the true
            // peak is not interpolated.
            const float windowPeak = std::max(chunkPeak, largestMagnitude(buffer_.data(), history));
            if (factor_ > 1 && windowPeak * gainBound_ * 1.001f > truePeak_) interpolate(n);
        }
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(n),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(n + history), buffer_.begin());
        samples += n;
        count -= n;
    }
}

// The rare chunk with a gap, or right after one: sample by sample.
void PeakMeter::addAroundGaps(size_t count) {
    const size_t history = phaseTaps_ - 1;
    for (size_t k = 0; k < count; ++k) {
        float* x = buffer_.data() + history + k;
        if (!std::isfinite(*x)) {
            *x = 0; // never read: no window that reaches it is interpolated
            finiteRun_ = 0;
            continue;
        }
        samplePeak_ = std::max(samplePeak_, std::fabs(*x));
        finiteRun_ = std::min(finiteRun_ + 1, phaseTaps_);
        if (factor_ != 1 && finiteRun_ >= phaseTaps_) interpolateAt(x);
    }
}

// Every phase's value just after the newest sample x[0], from x[0], x[-1], x[-2]...
void PeakMeter::interpolateAt(const float* x) {
    for (size_t p = 0; p < factor_; ++p) {
        const float* h = coeffs_.data() + p * phaseTaps_;
        float acc = 0;
        for (size_t t = 0; t < phaseTaps_; ++t)
            acc += h[t] * x[-static_cast<std::ptrdiff_t>(t)];
        truePeak_ = std::max(truePeak_, std::fabs(acc));
    }
}

void PeakMeter::interpolate(size_t count) {
    const float* x = buffer_.data() + phaseTaps_ - 1;
    size_t done = 0;
    if (factor_ == 4)
        done = interpolateLanes<4, (kTaps + 3) / 4>(x, count);
    else if (factor_ == 2)
        done = interpolateLanes<2, (kTaps + 1) / 2>(x, count);
    for (size_t n = done; n < count; ++n)
        interpolateAt(x + n);
}

// Eight outputs of every phase at a time, in 4-wide lanes: each pair of input loads serves all
// phases, and the sums stay in registers. Returns the outputs done (a multiple of 8).
template <size_t Factor, size_t Taps>
size_t PeakMeter::interpolateLanes(const float* x, size_t count) {
    Lane largest = {};
    size_t n = 0;
    for (; n + 8 <= count; n += 8) {
        Lane low[Factor] = {}, high[Factor] = {};
        for (size_t t = 0; t < Taps; ++t) {
            const Lane a = load(x + n - t), b = load(x + n - t + 4);
            for (size_t p = 0; p < Factor; ++p) {
                const Lane c = laneCoeffs_[t * Factor + p];
                low[p] += c * a;
                high[p] += c * b;
            }
        }
        for (size_t p = 0; p < Factor; ++p)
            largest = larger(largest, larger(magnitude(low[p]), magnitude(high[p])));
    }
    for (size_t l = 0; l < 4; ++l)
        truePeak_ = std::max(truePeak_, largest[l]);
    return n;
}

} // namespace zk::render
