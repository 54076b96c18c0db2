#include "render/SampleWatch.h"

#include <cmath>

namespace zk::render {
namespace {

int64_t countNonFinite(const float* x, int64_t frames) {
    int64_t count = 0;
    for (int64_t k = 0; k < frames; ++k)
        count += std::isfinite(x[k]) ? 0 : 1;
    return count;
}

} // namespace

SampleWatch::SampleWatch(int channels, int64_t latency, int maxFrames)
    : channels_(channels), audible_(static_cast<size_t>(latency + maxFrames + 1), 0) {}

void SampleWatch::input(const float* const* planar, int64_t frames) {
    const auto size = static_cast<int64_t>(audible_.size());
    for (int c = 0; c < channels_; ++c)
        facts_.nonFiniteInput += countNonFinite(planar[c], frames);
    for (int64_t k = 0; k < frames; ++k) {
        bool audible = false;
        for (int c = 0; c < channels_; ++c)
            audible = audible || planar[c][k] != 0.0f; // NaN counts as audible
        audible_[static_cast<size_t>((inputFrames_ + k) % size)] = audible ? 1 : 0;
    }
    inputFrames_ += frames;
}

void SampleWatch::output(const float* const* aligned, int64_t frames) {
    const auto size = static_cast<int64_t>(audible_.size());
    for (int c = 0; c < channels_; ++c)
        facts_.nonFiniteOutput += countNonFinite(aligned[c], frames);
    for (int64_t k = 0; k < frames; ++k) {
        bool silent = true;
        for (int c = 0; c < channels_; ++c)
            silent = silent && aligned[c][k] == 0.0f;
        if (silent && audible_[static_cast<size_t>((outputFrames_ + k) % size)] != 0)
            ++facts_.silencedFrames;
    }
    outputFrames_ += frames;
}

} // namespace zk::render
