#include "render/SoundFileSource.h"

#include "render/HeaderLog.h"
#include "render/RenderError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::render {
namespace {

constexpr int kLogBytes = 16384;
// libsndfile refuses a header that gives more.
constexpr int64_t kMostChannels = 1024;

std::string headerLog(SNDFILE* file) {
    std::string log(kLogBytes, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), kLogBytes);
    log.resize(std::strlen(log.c_str()));
    return log;
}

int64_t bytesPerFrame(int format, int channels) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return channels;
    case SF_FORMAT_PCM_16:
        return 2 * channels;
    case SF_FORMAT_PCM_24:
        return 3 * channels;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4 * channels;
    case SF_FORMAT_DOUBLE:
        return 8 * channels;
    default:
        return 0; // compressed: the data size says nothing about frames
    }
}

// Why libsndfile refused a file, as precisely as its log allows.
std::string refusal(const std::string& path) {
    const int code = sf_error(nullptr);
    const std::string why = reason(sf_strerror(nullptr));
    if (code == SF_ERR_UNRECOGNISED_FORMAT)
        return "cannot read " + quoted(path) + ": not an audio file libsndfile knows (" + why + ")";
    const std::string cannot = "cannot read " + quoted(path) + ": ";
    const HeaderFacts facts = readHeaderLog(headerLog(nullptr), 0);
    // The library keeps the rate in an int: a 32-bit field above 2^31 - 1 comes out negative.
    int64_t rate = facts.sampleRate;
    if (rate < 0 && rate >= INT32_MIN) rate += int64_t{1} << 32;
    if (rate == 0) return cannot + "its header gives a sample rate of 0 Hz";
    if (rate > 0 && facts.sampleRate < 0)
        return cannot + "its header gives a sample rate of " + std::to_string(rate) +
               " Hz (the header may be damaged); rates from 8000 to 768000 Hz can be rendered";
    if (facts.channels == 0) return cannot + "its header gives 0 channels";
    if (facts.channels < 0 || facts.channels > kMostChannels)
        return cannot + "its header gives " + std::to_string(facts.channels) +
               " channels (the header may be damaged); only mono and stereo files can be rendered";
    if (why.find("SF_INFO struct incomplete") != std::string::npos)
        return cannot + "its header is incomplete or damaged (" + why + ")";
    return cannot + why;
}

} // namespace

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
    identity_ = {st.st_dev, st.st_ino};
    fd_ = fd;
    SF_INFO info{};
    // The descriptor stays ours (closed in close()), whether the library accepts it or not.
    file_ = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (file_ == nullptr) {
        const std::string why = refusal(path);
        close();
        throw RenderError(why);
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
    // libsndfile trims the count of a file cut short to what it holds, and reads a streamed
    // file's placeholder size as a length; the header log keeps what was promised. A file cut
    // inside a chunk after the audio still holds all of it.
    const HeaderFacts facts =
        readHeaderLog(headerLog(file_), bytesPerFrame(info.format, info.channels));
    if (facts.unknownLength) {
        frames_ = -1;
    } else if (facts.fileCutShort && facts.promisedFrames > frames_) {
        frames_ = facts.promisedFrames;
    } else if (facts.dataCutShort) {
        cutShort_ = true;
        frames_ = -1;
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
    frames = std::min(frames, capacity);
    const sf_count_t got = sf_readf_float(file_, interleaved_.data(), frames);
    if (got < 0 || (got < frames && sf_error(file_) != SF_ERR_NO_ERROR))
        throw RenderError("cannot read " + quoted(path_) + ": " + reason(sf_strerror(file_)));
    const float* from = interleaved_.data();
    if (channels_ == 1) {
        std::copy_n(from, got, planar[0]);
    } else {
        float* left = planar[0];
        float* right = planar[1];
        for (sf_count_t k = 0; k < got; ++k) {
            left[k] = from[2 * k];
            right[k] = from[2 * k + 1];
        }
    }
    return got;
}

} // namespace zk::render
