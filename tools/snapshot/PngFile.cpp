/*
 * Encodes a bitmap as an RGBA PNG into a temporary file and renames that over the target at the
 * end. The constructor picks the real path, creates the file and writes the header; writeRows()
 * converts and compresses rows, and commit() finishes and renames. Encoder carries the state
 * shared with libpng's callbacks, which record errors there for the methods to check. Failures
 * after the file exists go through fail(), which cleans up and throws.
 */
#include "snapshot/PngFile.h"

#include "snapshot/SnapshotError.h"

#include <cairo.h>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zk::snapshot {

// libpng keeps this object's address for its write and error callbacks, so it lives on the heap
// and stays put. It borrows fd; closing it is PngFile's job.
struct PngFile::Encoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    int fd = -1;
    int writeErrno = 0;      // the first failed write's reason; later writes are dropped
    char libError[160] = {}; // libpng's own complaint
    std::vector<png_byte> row;

    // Also works after a partly failed setup, since libpng accepts null structures here.
    ~Encoder() { png_destroy_write_struct(&png, &info); }
};

namespace {

using Encoder = PngFile::Encoder;

// Loops because write() may take part of the data. An error is stored instead of raised, so libpng
// carries on unaware and the caller must test writeErrno after its libpng calls.
void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* e = static_cast<Encoder*>(png_get_io_ptr(png));
    while (length > 0 && e->writeErrno == 0) {
        const ssize_t n = ::write(e->fd, data, length);
        if (n < 0) {
            if (errno != EINTR) e->writeErrno = errno;
            continue;
        }
        if (n == 0) {
            // Without an error set here, a write that makes no progress would end the loop and
            // pass for success.
            e->writeErrno = EIO;
            break;
        }
        data += n;
        length -= static_cast<png_size_t>(n);
    }
}

// onWrite() buffers nothing, so there is nothing to flush. Passing no function would make libpng
// treat the Encoder pointer as a FILE.
void onFlush(png_structp) {}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* e = static_cast<Encoder*>(png_get_error_ptr(png));
    // Copied because the message may not outlive the jump. libpng does not allow this handler to
    // return.
    std::snprintf(e->libError, sizeof e->libError, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Runs libpng calls with its error jump set here; false when libpng gave up. The calls must
// hold nothing that needs destroying (the jump skips their frames).
template <class F> bool guarded(png_structp png, F&& calls) {
    // setjmp gives 0 at first and non-zero when onError() jumps back. The target dies with this
    // frame, so each group of calls needs its own guarded().
    if (setjmp(png_jmpbuf(png))) return false;
    calls();
    return true;
}

mode_t newFileMode() {
    // The mask can be read only by setting it, hence the immediate restore. A mask of 022 yields
    // mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string cannotWrite(const std::string& target, const std::string& why) {
    return "cannot write " + quoted(target) + ": " + why;
}

// Cairo's ARGB32 (premultiplied, native order) to straight RGBA bytes.
void toRgba(const uint32_t* in, int width, png_byte* out) {
    for (int x = 0; x < width; ++x, out += 4) {
        const uint32_t p = in[x];
        const uint32_t a = p >> 24;
        // Fully transparent pixels hold no colour to recover, and the division below would be by
        // zero.
        if (a == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        const auto channel = [&](uint32_t c) {
            // Undoes the premultiplication, rounding to nearest: colour 64 at alpha 128 gives
            // (16320 + 64) / 128 = 128. A colour equal to its alpha gives 255.
            return static_cast<png_byte>((c * 255 + a / 2) / a);
        };
        out[0] = channel((p >> 16) & 0xFF);
        out[1] = channel((p >> 8) & 0xFF);
        out[2] = channel(p & 0xFF);
        out[3] = static_cast<png_byte>(a);
    }
}

} // namespace

PngFile::PngFile(const std::string& target, int width, int height)
    : target_(target), width_(width), height_(height) {
    namespace fs = std::filesystem;
    // Through a symbolic link to the file it names, so the link stays a link.
    std::string path = target;
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) path = resolved.string();
    }
    mode_t mode = newFileMode();
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw SnapshotError(cannotWrite(target, std::strerror(EISDIR)));
        if (!S_ISREG(st.st_mode)) throw SnapshotError(cannotWrite(target, "not a regular file"));
        // Renaming needs write permission on the directory alone, so without this test a read-only
        // target would be replaced.
        if (access(path.c_str(), W_OK) != 0)
            throw SnapshotError(cannotWrite(target, std::strerror(errno)));
        mode = st.st_mode & 07777;
    }

    // The temporary file goes in the target's own directory, because rename() cannot cross file
    // systems. "out/a.png" splits into "out/" and "a.png"; a bare name leaves dir empty, meaning
    // the current directory.
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary name adds 14 bytes; a long name gets a short temporary one instead.
    std::string pattern = base.size() + 14 <= NAME_MAX ? dir + "." + base + ".part-XXXXXX"
                                                       : dir + ".snapshot.part-XXXXXX";
    // Replaces the X's in place, so pattern holds the real name afterwards. tempPath_ is set after
    // success, so discard() cannot unlink a file that was not created here.
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw SnapshotError(cannotWrite(target, std::strerror(errno)));
    tempPath_ = pattern;
    // mkostemp creates the file with mode 0600, and fchmod ignores the umask, which is why
    // newFileMode() applies it beforehand.
    fchmod(fd_, mode);
    path_ = path;

    png_ = std::make_unique<Encoder>();
    png_->fd = fd_;
    png_->row.resize(static_cast<size_t>(width) * 4);
    png_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, png_.get(), onError, onWarning);
    if (png_->png) png_->info = png_create_info_struct(png_->png);
    if (!png_->png || !png_->info) fail(std::strerror(ENOMEM));
    Encoder* e = png_.get();
    const bool ok = guarded(e->png, [e, width, height] {
        png_set_write_fn(e->png, e, onWrite, onFlush);
        png_set_IHDR(e->png, e->info, static_cast<png_uint_32>(width),
                     static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(e->png, e->info);
    });
    // Catches libpng's own errors; a failed header write stays in writeErrno and surfaces with the
    // next row.
    if (!ok) fail(e->libError);
}

PngFile::~PngFile() {
    discard();
}

void PngFile::fail(const std::string& why) {
    // A recorded write error outranks the caller's reason, which lets callers pass an empty one.
    // It must be read before discard() destroys the Encoder; after that the object can write no
    // more rows.
    const std::string reason = png_ && png_->writeErrno ? std::strerror(png_->writeErrno) : why;
    discard();
    throw SnapshotError(cannotWrite(target_, reason));
}

void PngFile::writeRows(const ui::Bitmap& strip, int firstRow, int rows) {
    if (!strip.valid() || strip.pixelWidth() != width_ || firstRow < 0 ||
        firstRow + rows > strip.pixelHeight() || rowsWritten_ + rows > height_)
        fail("picture rows out of order");
    cairo_surface_t* surface = strip.surface();
    // Completes pending drawing before the pixels are read directly from memory.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    Encoder* e = png_.get();
    for (int y = firstRow; y < firstRow + rows; ++y) {
        // The stride is in bytes and may exceed width times 4, so rows are located by it. The
        // wider type keeps the offset from overflowing int.
        toRgba(reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride), width_,
               e->row.data());
        if (!guarded(e->png, [e] { png_write_row(e->png, e->row.data()); })) fail(e->libError);
        if (e->writeErrno) fail("");
    }
    rowsWritten_ += rows;
}

void PngFile::commit() {
    if (rowsWritten_ != height_) fail("picture incomplete");
    Encoder* e = png_.get();
    if (!guarded(e->png, [e] { png_write_end(e->png, nullptr); })) fail(e->libError);
    if (e->writeErrno) fail("");
    // Data reaches the disk before the rename, so a crash should not leave the target's name on an
    // unwritten file.
    if (fsync(fd_) != 0) fail(std::strerror(errno));
    const int fd = fd_;
    // Cleared before closing, so that a failure below does not make discard() close the descriptor
    // twice.
    fd_ = -1;
    png_->fd = -1;
    if (::close(fd) != 0) fail(std::strerror(errno));
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) fail(std::strerror(errno));
    // With no name left, the destructor has nothing to unlink.
    tempPath_.clear();
}

// Can run repeatedly, as each step resets what it released; after fail() the destructor may call
// it again.
void PngFile::discard() {
    png_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

void writePng(const ui::Bitmap& image, const std::string& target) {
    if (!image.valid()) throw SnapshotError(cannotWrite(target, "no picture"));
    PngFile file(target, image.pixelWidth(), image.pixelHeight());
    // If this throws, unwinding destroys file and removes the temporary picture, leaving the old
    // target untouched. The second check is the last chance before the replacement.
    checkInterrupt();
    file.writeRows(image, 0, image.pixelHeight());
    checkInterrupt();
    file.commit();
}

} // namespace zk::snapshot
