/*
 * Feeds every block to two kinds of meter: a PeakMeter per channel, which gets the planar samples
 * as they are, and one libebur128 state, which gets an interleaved copy. Both accumulate across
 * blocks, and levels() only reads them, so it can be called midway through a stream.
 */
#include "render/LevelMeter.h"

#include "render/RenderError.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>

namespace zk::render {
namespace {

double toDb(double linear) {
    return linear > 0 ? 20.0 * std::log10(linear) : -INFINITY;
}

} // namespace

LevelMeter::LevelMeter(int channels, double sampleRate, int maxFrames)
    : channels_(channels), interleaved_(static_cast<size_t>(channels) * maxFrames) {
    // The histogram keeps the integrated measurement in constant memory for any length.
    state_ = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                          EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    if (state_ == nullptr) throw RenderError("cannot set up the loudness meter");
    for (int c = 0; c < channels; ++c)
        peaks_.emplace_back(sampleRate);
}

LevelMeter::~LevelMeter() {
    ebur128_destroy(&state_);
}

void LevelMeter::add(const float* const* planar, int64_t frames) {
    if (frames <= 0) return;
    const auto n = static_cast<size_t>(frames);
    for (int c = 0; c < channels_; ++c)
        peaks_[static_cast<size_t>(c)].add(planar[c], n);
    // The loudness filters feed back their own output, so a single NaN would spoil everything
    // measured after it.
    const auto finite = [](float x) { return std::isfinite(x) ? x : 0.0f; };
    if (channels_ == 1) {
        for (size_t k = 0; k < n; ++k)
            interleaved_[k] = finite(planar[0][k]);
    } else {
        // Written for exactly two channels: the stride of 2 has to match the channel count given
        // to ebur128_init.
        for (size_t k = 0; k < n; ++k) {
            interleaved_[2 * k] = finite(planar[0][k]);
            interleaved_[2 * k + 1] = finite(planar[1][k]);
        }
    }
    if (ebur128_add_frames_float(state_, interleaved_.data(), n) != EBUR128_SUCCESS)
        throw RenderError("the loudness meter refused a block");
}

Levels LevelMeter::levels() const {
    Levels out{-INFINITY, -INFINITY, -INFINITY};
    double lufs = -HUGE_VAL;
    // Without a finite loudness the -inf set above stays.
    if (ebur128_loudness_global(state_, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
        out.integratedLufs = lufs;
    // The louder channel decides each figure. Peaks are compared as linear values and converted
    // once, 0.5 becoming about -6.02 dB.
    double samplePeak = 0, truePeak = 0;
    for (const PeakMeter& p : peaks_) {
        samplePeak = std::max(samplePeak, p.samplePeak());
        truePeak = std::max(truePeak, p.truePeak());
    }
    out.samplePeakDb = toDb(samplePeak);
    out.truePeakDb = toDb(truePeak);
    return out;
}

} // namespace zk::render
