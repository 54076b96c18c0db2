// The rendered file, written beside its target under a temporary name and renamed over the
// target only when complete: a failed or interrupted render never leaves a partial file.
#pragma once

#include "render/OutputFormat.h"

#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;

namespace zk::render {

class OutputFile {
public:
    // Creates the temporary file at once, so an unwritable target fails before any work.
    // `expectedFrames` (-1 when unknown) lets a WAV too long for its 32-bit sizes become RF64.
    OutputFile(const std::string& target, const OutputFormat& format, double sampleRate,
               int channels, int maxFrames, int64_t expectedFrames);
    ~OutputFile(); // removes the temporary file unless commit() succeeded
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* const* planar, int64_t frames); // at most maxFrames per call
    // Finishes the file, flushes it to disk and renames it over the target.
    void commit();

private:
    void discard();

    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
    sf_private_tag* file_ = nullptr;
    int channels_;
    std::vector<float> interleaved_;
};

} // namespace zk::render
