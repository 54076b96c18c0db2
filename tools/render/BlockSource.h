// A stream of planar float audio read block by block, so a render never holds a whole file.
#pragma once

#include <cstdint>

namespace zk::render {

class BlockSource {
public:
    virtual ~BlockSource() = default;
    virtual double sampleRate() const = 0;
    virtual int channels() const = 0;
    // Frames the stream will deliver, or -1 when unknown ahead.
    virtual int64_t totalFrames() const = 0;
    // Fills up to `frames` frames of each channel; returns the count written, 0 at the end.
    // Throws RenderError on a read failure.
    virtual int64_t read(float* const* planar, int64_t frames) = 0;
};

} // namespace zk::render
