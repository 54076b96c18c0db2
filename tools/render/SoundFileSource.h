// An audio file read block by block through libsndfile (any format it reads), mono or stereo.
#pragma once

#include "render/BlockSource.h"

#include <string>
#include <vector>

struct sf_private_tag;

namespace zk::render {

class SoundFileSource final : public BlockSource {
public:
    // Throws RenderError with a user-facing reason: missing or unreadable file, a format
    // libsndfile does not know, no frames, more than two channels.
    SoundFileSource(const std::string& path, int maxFrames);
    ~SoundFileSource() override;
    SoundFileSource(const SoundFileSource&) = delete;
    SoundFileSource& operator=(const SoundFileSource&) = delete;

    double sampleRate() const override { return rate_; }
    int channels() const override { return channels_; }
    int64_t totalFrames() const override { return frames_; }
    int64_t read(float* const* planar, int64_t frames) override;

private:
    void close();

    std::string path_;
    int fd_ = -1;
    sf_private_tag* file_ = nullptr;
    double rate_ = 0;
    int channels_ = 0;
    int64_t frames_ = 0;
    std::vector<float> interleaved_;
};

} // namespace zk::render
