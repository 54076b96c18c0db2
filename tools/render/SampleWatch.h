// What a render's samples say that the user must hear about, cheap enough to check always:
// samples that are not finite (NaN, infinities) on either side, and output the unit silenced.
// An effect guarded against output that is not finite mutes a block of it (a NaN or an
// overflow inside), and input far beyond full scale can drive its level to nothing: spans of
// 64 frames whose output is at or below -100 dBFS where the input they line up with is at
// -60 dBFS or above (or not finite) are counted as silenced.
#pragma once

#include <cstdint>
#include <vector>

namespace zk::render {

struct SampleFacts {
    int64_t nonFiniteInput = 0;  // samples
    int64_t nonFiniteOutput = 0; // samples
    int64_t silencedFrames = 0;
};

class SampleWatch {
public:
    static constexpr int64_t kSpan = 64;

    // Output frames line up with input frames once `latency` frames of delay have been taken
    // off; `maxFrames` is the largest block of either side.
    SampleWatch(int channels, int64_t latency, int maxFrames);

    // Both sides in stream order; output frame k lines up with input frame k.
    void input(const float* const* planar, int64_t frames);
    void output(const float* const* aligned, int64_t frames);
    // Judges the last, shorter span once everything is in.
    void finish();

    const SampleFacts& facts() const { return facts_; }

private:
    // Mean square of a span's finite samples over all channels, and whether any was not.
    struct Span {
        double energy = 0;
        bool nonFinite = false;
    };
    // Adds `frames` frames to `span` and `position` in pieces that never cross a span's end,
    // counting the samples not finite; `stepped` runs after each piece.
    template <typename Stepped>
    void walk(const float* const* planar, int64_t frames, Span& span, int64_t& position,
              int64_t& nonFinite, Stepped stepped);
    void closeOutputSpan();

    int channels_;
    std::vector<Span> inputSpans_; // ring, by span index
    Span in_, out_;                // the spans being filled
    int64_t inputFrames_ = 0, outputFrames_ = 0;
    SampleFacts facts_;
};

} // namespace zk::render
