// What a render's samples say that the user must hear about, cheap enough to check always:
// samples that are not finite (NaN, infinities) on either side, and output frames the unit
// silenced. An effect guarded against non-finite output mutes a block whose output was not
// finite (a NaN or overflow inside it); an output frame exactly 0 on every channel where the
// input frame it lines up with was not silent is counted as silenced.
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
    // Output frames line up with input frames after `latency` frames of delay have been taken
    // off; `maxFrames` is the largest block of either side.
    SampleWatch(int channels, int64_t latency, int maxFrames);

    // Both sides in stream order; output frame k lines up with input frame k.
    void input(const float* const* planar, int64_t frames);
    void output(const float* const* aligned, int64_t frames);

    const SampleFacts& facts() const { return facts_; }

private:
    int channels_;
    std::vector<uint8_t> audible_; // ring, by input frame: any sample not 0
    int64_t inputFrames_ = 0, outputFrames_ = 0;
    SampleFacts facts_;
};

} // namespace zk::render
