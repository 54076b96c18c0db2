#include "render/SoundFileSource.h"

#include "render/RenderError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::render {

SoundFileSource::SoundFileSource(const std::string& path, int maxFrames) : path_(path) {
    // Open the descriptor ourselves: the system's reason ("No such file or directory") says
    // more than the library's generic one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw RenderError("cannot open " + quoted(path) + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw RenderError("cannot open " + quoted(path) + ": " + std::strerror(EISDIR));
    }
    fd_ = fd;
    SF_INFO info{};
    // The descriptor stays ours (closed in close()), whether the library accepts it or not.
    file_ = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (file_ == nullptr) {
        const std::string why = reason(sf_strerror(nullptr));
        close();
        throw RenderError("cannot read " + quoted(path) + ": " + why);
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
    if (channels_ < 1 || channels_ > 2) {
        close();
        throw RenderError(quoted(path) + " has " + std::to_string(channels_) +
                          " channels; only mono and stereo files can be rendered");
    }
    if (frames_ <= 0) {
        close();
        throw RenderError(quoted(path) + " holds no audio frames");
    }
    if (rate_ < 8000 || rate_ > 768000) {
        close();
        throw RenderError(quoted(path) + " has a sample rate of " +
                          std::to_string(info.samplerate) +
                          " Hz; rates from 8000 to 768000 Hz can be rendered");
    }
    interleaved_.resize(static_cast<size_t>(maxFrames) * channels_);
}

SoundFileSource::~SoundFileSource() {
    close();
}

void SoundFileSource::close() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int64_t SoundFileSource::read(float* const* planar, int64_t frames) {
    const int64_t capacity = static_cast<int64_t>(interleaved_.size()) / channels_;
    if (frames > capacity) frames = capacity;
    const sf_count_t got = sf_readf_float(file_, interleaved_.data(), frames);
    if (got < 0 || (got < frames && sf_error(file_) != SF_ERR_NO_ERROR))
        throw RenderError("cannot read " + quoted(path_) + ": " + reason(sf_strerror(file_)));
    for (sf_count_t k = 0; k < got; ++k)
        for (int c = 0; c < channels_; ++c)
            planar[c][k] = interleaved_[static_cast<size_t>(k) * channels_ + c];
    return got;
}

} // namespace zk::render
