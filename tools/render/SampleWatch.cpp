#include "render/SampleWatch.h"

#include <algorithm>
#include <cmath>

namespace zk::render {
namespace {

constexpr double kLoudInput = 1e-6;     // mean square of -60 dBFS
constexpr double kSilentOutput = 1e-10; // mean square of -100 dBFS

// Adds frames [from, to) of every channel to `span`; returns the samples not finite.
int64_t accumulate(const float* const* planar, int channels, int64_t from, int64_t to,
                   double& energy) {
    int64_t nonFinite = 0;
    for (int c = 0; c < channels; ++c) {
        const float* x = planar[c];
        double sum = 0;
        for (int64_t k = from; k < to; ++k) {
            const bool finite = std::isfinite(x[k]);
            nonFinite += finite ? 0 : 1;
            const double v = finite ? x[k] : 0.0;
            sum += v * v;
        }
        energy += sum;
    }
    return nonFinite;
}

} // namespace

SampleWatch::SampleWatch(int channels, int64_t latency, int maxFrames)
    : channels_(channels), inputSpans_(static_cast<size_t>((latency + maxFrames) / kSpan + 3)) {}

template <typename Stepped>
void SampleWatch::walk(const float* const* planar, int64_t frames, Span& span, int64_t& position,
                       int64_t& nonFinite, Stepped stepped) {
    int64_t done = 0;
    while (done < frames) {
        const int64_t n = std::min(frames - done, kSpan - position % kSpan);
        const int64_t bad = accumulate(planar, channels_, done, done + n, span.energy);
        nonFinite += bad;
        span.nonFinite = span.nonFinite || bad > 0;
        done += n;
        position += n;
        stepped();
    }
}

void SampleWatch::input(const float* const* planar, int64_t frames) {
    walk(planar, frames, in_, inputFrames_, facts_.nonFiniteInput, [this] {
        // A span is stored once complete, and the last one as it stands (the output side only
        // reads a span after the input has moved past it, or at the end).
        inputSpans_[static_cast<size_t>(((inputFrames_ - 1) / kSpan) %
                                        int64_t(inputSpans_.size()))] = in_;
        if (inputFrames_ % kSpan == 0) in_ = {};
    });
}

void SampleWatch::output(const float* const* aligned, int64_t frames) {
    walk(aligned, frames, out_, outputFrames_, facts_.nonFiniteOutput, [this] {
        if (outputFrames_ % kSpan == 0) closeOutputSpan();
    });
}

void SampleWatch::finish() {
    if (outputFrames_ % kSpan != 0) closeOutputSpan();
}

void SampleWatch::closeOutputSpan() {
    const int64_t index = (outputFrames_ - 1) / kSpan;
    const int64_t frames = outputFrames_ - index * kSpan;
    const Span& in = inputSpans_[static_cast<size_t>(index % int64_t(inputSpans_.size()))];
    const double samples = static_cast<double>(frames * channels_);
    const bool loudInput = in.nonFinite || in.energy / samples >= kLoudInput;
    const bool silentOutput = !out_.nonFinite && out_.energy / samples <= kSilentOutput;
    if (loudInput && silentOutput) facts_.silencedFrames += frames;
    out_ = {};
}

} // namespace zk::render
