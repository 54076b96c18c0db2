// A stream of planar float audio read block by block, so a render never holds a whole file.
#pragma once

#include <cstdint>

namespace zk::render {

class BlockSource {
public:
    virtual ~BlockSource() = default;
    virtual double sampleRate() const = 0;
    virtual int channels() const = 0;
    // Frames the stream promises to deliver (its header's count), or -1 when unknown ahead.
    virtual int64_t totalFrames() const = 0;
    // True when the stream is known to hold less than its header promised, by an amount
    // that cannot be told (totalFrames() is then -1).
    virtual bool cutShort() const { return false; }
    // Fills up to `frames` frames of each channel; returns the count written, 0 at the end.
    // Throws RenderError on a read failure.
    virtual int64_t read(float* const* planar, int64_t frames) = 0;
};

} // namespace zk::render
