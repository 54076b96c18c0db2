#include "render/OutputFile.h"

#include "render/RenderError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::render {
namespace {

std::string systemReason() {
    return std::strerror(errno);
}

// Permission bits a freshly created file would get (mkstemp makes it 0600).
mode_t defaultFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A plain WAV counts its data in 32 bits; leave room for the header chunks.
constexpr int64_t kWavDataLimit = 0xFFFFFFFFll - (1 << 20);

int64_t bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    default:
        return 4;
    }
}

} // namespace

OutputFile::OutputFile(const std::string& target, const OutputFormat& format, double sampleRate,
                       int channels, int maxFrames, int64_t expectedFrames)
    : target_(target), channels_(channels),
      interleaved_(static_cast<size_t>(maxFrames) * channels) {
    struct stat st {};
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw RenderError("cannot write " + quoted(target) + ": " + std::strerror(EISDIR));

    const auto slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = dir + "." + base + ".part-XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw RenderError("cannot write " + quoted(target) + ": " + systemReason());
    tempPath_ = pattern;
    fchmod(fd_, defaultFileMode());

    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = format.sndfileFormat;
    const bool wav = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    if (wav && (expectedFrames < 0 ||
                expectedFrames * channels * bytesPerSample(info.format) > kWavDataLimit))
        info.format = SF_FORMAT_RF64 | (info.format & SF_FORMAT_SUBMASK);
    if (!sf_format_check(&info)) {
        discard();
        throw RenderError("cannot write " + format.description + " at " +
                          std::to_string(info.samplerate) + " Hz with " + std::to_string(channels) +
                          " channels");
    }
    file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
        const std::string why = reason(sf_strerror(nullptr));
        discard();
        throw RenderError("cannot write " + quoted(target) + ": " + why);
    }
    // Integer output: clip instead of wrapping a sample at full scale around to the other end.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64)
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::write(const float* const* planar, int64_t frames) {
    if (frames <= 0) return;
    for (int64_t k = 0; k < frames; ++k)
        for (int c = 0; c < channels_; ++c)
            interleaved_[static_cast<size_t>(k) * channels_ + c] = planar[c][k];
    if (sf_writef_float(file_, interleaved_.data(), frames) != frames)
        throw RenderError("cannot write " + quoted(target_) + ": " + reason(sf_strerror(file_)));
}

void OutputFile::commit() {
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0)
        throw RenderError("cannot write " + quoted(target_) + ": " +
                          reason(sf_error_number(closed)));
    if (fsync(fd_) != 0)
        throw RenderError("cannot write " + quoted(target_) + ": " + systemReason());
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw RenderError("cannot write " + quoted(target_) + ": " + systemReason());
    if (std::rename(tempPath_.c_str(), target_.c_str()) != 0)
        throw RenderError("cannot write " + quoted(target_) + ": " + systemReason());
    tempPath_.clear();
}

void OutputFile::discard() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

} // namespace zk::render
