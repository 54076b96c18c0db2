#include "render/OutputFile.h"

#include "render/RenderError.h"
#include "render/Signals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::render {
namespace {

// Permission bits a freshly created file would get (mkstemp makes it 0600).
mode_t defaultFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A plain WAV counts its data in 32 bits; leave room for the header chunks.
constexpr int64_t kWavDataLimit = 0xFFFFFFFFll - (1 << 20);

// Written data is handed to the disk in steps of this size, so the final flush is short.
constexpr int64_t kWritebackStep = 8 << 20;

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

// ".NAME.part-XXXXXX" in the target's folder, NAME shortened (at a character boundary) when
// the whole would exceed the folder's longest file name.
std::string tempPattern(const OutputTarget& target) {
    const auto slash = target.path.find_last_of('/');
    std::string base = slash == std::string::npos ? target.path : target.path.substr(slash + 1);
    long nameMax = pathconf(target.folder.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = 255;
    const size_t room = static_cast<size_t>(nameMax) - std::strlen("..part-XXXXXX");
    if (base.size() > room) {
        base.resize(room);
        // Drop a UTF-8 character the cut split.
        size_t lead = base.size();
        while (lead > 0 && (static_cast<unsigned char>(base[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0) {
            const auto first = static_cast<unsigned char>(base[lead - 1]);
            const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (base.size() - (lead - 1) < length) base.resize(lead - 1);
        }
    }
    const std::string folder = slash == std::string::npos ? "" : target.path.substr(0, slash + 1);
    return folder + "." + base + ".part-XXXXXX";
}

} // namespace

OutputFile::OutputFile(const OutputTarget& target, const OutputFormat& format, double sampleRate,
                       int channels, int maxFrames, int64_t expectedFrames)
    : target_(target), channels_(channels),
      interleaved_(static_cast<size_t>(maxFrames) * channels) {
    std::string pattern = tempPattern(target);
    sink_.fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (sink_.fd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            fail("the folder " + quoted(target.folder) + " is not writable (" +
                 std::strerror(errno) + ")");
        fail(std::strerror(errno));
    }
    tempPath_ = pattern;
    armTempFileRemoval(tempPath_);
    if (target.exists) {
        // Keep the owner where allowed; set-id bits only survive when the owner does.
        const bool owned = fchown(sink_.fd, target.owner, target.group) == 0;
        fchmod(sink_.fd, owned ? target.mode : target.mode & 0777);
    } else {
        fchmod(sink_.fd, defaultFileMode());
    }

    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = format.sndfileFormat;
    const bool wav = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    if (wav && (expectedFrames < 0 ||
                expectedFrames * channels * bytesPerSample(info.format) > kWavDataLimit))
        info.format = SF_FORMAT_RF64 | (info.format & SF_FORMAT_SUBMASK);
    settings_ = format.description + " at " + std::to_string(info.samplerate) + " Hz with " +
                std::to_string(channels) + (channels == 1 ? " channel" : " channels");
    if (!sf_format_check(&info)) {
        discard();
        fail(settings_ + " cannot be written");
    }
    container_ = info.format & SF_FORMAT_TYPEMASK;
    SF_VIRTUAL_IO io = FileSink::callbacks();
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, &sink_);
    if (file_ == nullptr) {
        // The format passed the check, so the encoder refused these settings (Vorbis above
        // its highest rate, FLAC beyond its limits).
        const std::string why = reason(sf_strerror(nullptr));
        const int error = sink_.error;
        discard();
        if (error != 0) failSystem(error);
        fail(settings_ + " cannot be written (" + why + ")");
    }
    // Integer output: clip instead of wrapping a sample at full scale around to the other end.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64)
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::fail(const std::string& why) const {
    throw RenderError("cannot write " + quoted(target_.given) + ": " + why);
}

void OutputFile::failSystem(int error) const {
    if (error == ENOSPC)
        fail("the disk holding " + quoted(target_.folder) + " is full (" + std::strerror(error) +
             ")");
    if (error == EDQUOT)
        fail("the disk quota for " + quoted(target_.folder) + " is used up (" +
             std::strerror(error) + ")");
    fail(std::strerror(error));
}

void OutputFile::write(const float* const* planar, int64_t frames) {
    if (frames <= 0) return;
    const float* const* in = planar;
    if (channels_ == 1) {
        std::memcpy(interleaved_.data(), in[0], static_cast<size_t>(frames) * sizeof(float));
    } else {
        float* out = interleaved_.data();
        for (int64_t k = 0; k < frames; ++k) {
            out[2 * k] = in[0][k];
            out[2 * k + 1] = in[1][k];
        }
    }
    writeInterleaved(interleaved_.data(), frames);
}

void OutputFile::writeInterleaved(const float* interleaved, int64_t frames) {
    if (frames <= 0) return;
    const sf_count_t put = sf_writef_float(file_, interleaved, frames);
    // What the system refused, whatever the codec made of it.
    if (sink_.error != 0) failSystem(sink_.error);
    if (put != frames) {
        // An encoder that refuses its settings (Vorbis above its highest rate) says so only
        // at the first write, in words of its own.
        if (sf_error(file_) != SF_ERR_SYSTEM) fail(settings_ + " cannot be written");
        fail(reason(sf_strerror(file_)));
    }
    framesWritten_ += frames;
    unsyncedBytes_ += frames * channels_ * 4;
    if (unsyncedBytes_ >= kWritebackStep) {
        // Start writing back what is written so far; commit()'s flush then waits for little.
        sync_file_range(sink_.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        unsyncedBytes_ = 0;
    }
}

void OutputFile::finish() {
    const int closed = sf_close(file_);
    file_ = nullptr;
    // The library reports success when its encoder's last writes failed: the sink knows.
    if (sink_.error != 0) failSystem(sink_.error);
    if (closed != 0) fail(reason(sf_error_number(closed)));
    if (fsync(sink_.fd) != 0) failSystem(errno);
    if (container_ == SF_FORMAT_FLAC) readBack();
    const int fd = sink_.fd;
    sink_.fd = -1;
    if (::close(fd) != 0) failSystem(errno);
}

// A FLAC file is finished by its encoder at close, past any check of ours on the way: decode
// it whole before it may replace anything.
void OutputFile::readBack() {
    if (lseek(sink_.fd, 0, SEEK_SET) != 0) failSystem(errno);
    SF_INFO info{};
    SF_VIRTUAL_IO io = FileSink::callbacks();
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &sink_);
    if (file == nullptr)
        fail("the finished file does not read back (" + reason(sf_strerror(nullptr)) + ")");
    constexpr sf_count_t kStep = 16384;
    std::vector<float> samples(static_cast<size_t>(kStep) * channels_);
    int64_t frames = 0;
    sf_count_t got = 0;
    while ((got = sf_readf_float(file, samples.data(), kStep)) > 0)
        frames += got;
    const bool damaged = sf_error(file) != SF_ERR_NO_ERROR;
    const std::string why = reason(sf_strerror(file));
    sf_close(file);
    if (sink_.error != 0) failSystem(sink_.error);
    if (damaged || frames != framesWritten_ || info.frames != framesWritten_)
        fail("the finished file reads back " + std::to_string(frames) + " of the " +
             std::to_string(framesWritten_) + " frames written" +
             (damaged ? " (" + why + ")" : std::string()));
}

void OutputFile::commit() {
    finish();
    {
        // Rename and disarm together: a signal between them would remove the published file's
        // old temporary name, harmless, but would report no output where there is one.
        InterruptsHeld held;
        if (std::rename(tempPath_.c_str(), target_.path.c_str()) != 0) fail(std::strerror(errno));
        disarmTempFileRemoval();
        markOutputPublished();
        tempPath_.clear();
    }
    // Make the rename itself durable.
    const int folder = ::open(target_.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        ::close(folder);
    }
}

std::string OutputFile::keep() {
    finish();
    disarmTempFileRemoval();
    std::string kept;
    kept.swap(tempPath_);
    return kept;
}

void OutputFile::discard() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    if (sink_.fd >= 0) ::close(sink_.fd);
    sink_.fd = -1;
    if (!tempPath_.empty()) {
        disarmTempFileRemoval();
        ::unlink(tempPath_.c_str());
    }
    tempPath_.clear();
}

} // namespace zk::render
