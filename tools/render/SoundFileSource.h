// An audio file read block by block through libsndfile (any format it reads), mono or stereo.
#pragma once

#include "render/BlockSource.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct sf_private_tag;

namespace zk::render {

// Which file a path names: device and inode, the same for every name of one file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

class SoundFileSource final : public BlockSource {
public:
    // Throws RenderError with a user-facing reason: missing or unreadable file, a format
    // libsndfile does not know, a header without a usable rate or channel count, no frames,
    // more than two channels.
    SoundFileSource(const std::string& path, int maxFrames);
    ~SoundFileSource() override;
    SoundFileSource(const SoundFileSource&) = delete;
    SoundFileSource& operator=(const SoundFileSource&) = delete;

    double sampleRate() const override { return rate_; }
    int channels() const override { return channels_; }
    int64_t totalFrames() const override { return frames_; }
    bool cutShort() const override { return cutShort_; }
    int64_t read(float* const* planar, int64_t frames) override;

    FileIdentity identity() const { return identity_; }

private:
    void close();

    std::string path_;
    int fd_ = -1;
    sf_private_tag* file_ = nullptr;
    double rate_ = 0;
    int channels_ = 0;
    int64_t frames_ = 0;
    bool cutShort_ = false;
    FileIdentity identity_;
    std::vector<float> interleaved_;
};

} // namespace zk::render
