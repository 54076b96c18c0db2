// Sample peak and true peak of one channel. The true peak is the largest absolute value of the
// signal oversampled 4x below 96 kHz and 2x below 192 kHz (at higher rates the samples are
// dense enough as they are) by a 49-tap polyphase interpolator, a Hann-windowed sinc: the
// usual design, the one libebur128 uses. It runs in float lanes the compiler vectorises, about
// a tenth of the cost of the library's double-precision scalar loop; the figures agree to well
// below the 0.1 dB the summary prints.
#pragma once

#include <cstddef>
#include <vector>

namespace zk::render {

class PeakMeter {
public:
    // Four floats in one register (a GCC and Clang vector extension).
    using Lane = float __attribute__((vector_size(16)));

    explicit PeakMeter(double sampleRate);

    // Samples in stream order. Those that are not finite (NaN, infinities) are gaps: they do
    // not count, nor does any interpolated value whose window of input reaches one.
    void add(const float* samples, size_t count);

    double samplePeak() const { return samplePeak_; } // linear, 0 for silence
    double truePeak() const;                          // linear, never below the sample peak

private:
    static constexpr size_t kTaps = 49;
    static constexpr size_t kChunk = 1024;

    void interpolate(size_t count);
    void interpolateAt(const float* x);
    template <size_t Factor, size_t Taps> size_t interpolateLanes(const float* x, size_t count);
    void addAroundGaps(size_t count);

    size_t factor_;
    size_t phaseTaps_;             // taps per phase: ceil(kTaps / factor)
    std::vector<float> coeffs_;    // [phase][tap], zero past the filter's end
    std::vector<Lane> laneCoeffs_; // [tap][phase], each coefficient in all four lanes
    float gainBound_ = 0;          // the largest sum of |coefficients| of any phase
    std::vector<float> buffer_;    // phaseTaps_ - 1 samples of history, then the chunk
    float samplePeak_ = 0, truePeak_ = 0;
    // Finite samples in a row up to the newest (at most phaseTaps_); the silence before the
    // stream counts as finite.
    size_t finiteRun_;
};

} // namespace zk::render
