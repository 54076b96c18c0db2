// The rendered file, written beside its target under a temporary name and renamed over the
// target only when complete: a failed or interrupted render never leaves a partial file, and
// a file it replaces keeps its permissions (and owner, where the system allows).
#pragma once

#include "render/FileSink.h"
#include "render/OutputFormat.h"
#include "render/OutputTarget.h"

#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;

namespace zk::render {

class OutputFile {
public:
    // Creates the temporary file. `expectedFrames` (-1 when unknown) lets a WAV too long for
    // its 32-bit sizes become RF64.
    OutputFile(const OutputTarget& target, const OutputFormat& format, double sampleRate,
               int channels, int maxFrames, int64_t expectedFrames);
    ~OutputFile(); // removes the temporary file unless commit() or keep() succeeded
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* const* planar, int64_t frames); // at most maxFrames per call
    void writeInterleaved(const float* interleaved, int64_t frames);
    // Finishes the file, flushes it to disk and renames it over the target.
    void commit();
    // Finishes the file and leaves it under its temporary name, which is returned.
    std::string keep();

private:
    void finish();
    void readBack();
    void discard();
    [[noreturn]] void fail(const std::string& why) const;
    [[noreturn]] void failSystem(int error) const;

    OutputTarget target_;
    std::string settings_; // "32-bit float WAV at 48000 Hz with 2 channels"
    std::string tempPath_;
    FileSink sink_;
    sf_private_tag* file_ = nullptr;
    int container_ = 0; // SF_FORMAT_* container
    int channels_;
    int64_t framesWritten_ = 0;
    std::vector<float> interleaved_;
    int64_t unsyncedBytes_ = 0;
};

} // namespace zk::render
