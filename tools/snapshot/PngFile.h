// A PNG written beside its target under a temporary name, row strip by row strip, and renamed
// over the target only when complete: a failure (full disk, a signal) never leaves a truncated
// or empty picture in place of the old one, and the error says why.
#pragma once

#include "Canvas.h"

#include <memory>
#include <string>

namespace zk::snapshot {

class PngFile {
public:
    // Creates the temporary file at once, so an unwritable target fails before any drawing.
    // An existing target keeps its permission bits; a symbolic link is written through.
    // Throws SnapshotError.
    PngFile(const std::string& target, int width, int height);
    ~PngFile(); // removes the temporary file unless commit() succeeded
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;

    // Appends `rows` rows of the bitmap, from its row `firstRow`; the bitmap is as wide as the
    // picture. Rows arrive top to bottom, `height` of them in all.
    void writeRows(const ui::Bitmap& strip, int firstRow, int rows);
    // Finishes the file, flushes it to disk and renames it over the target.
    void commit();

    struct Encoder; // libpng's state

private:
    [[noreturn]] void fail(const std::string& why);
    void discard();

    std::string target_; // as the user named it
    std::string path_;   // the file replaced (a link's target)
    std::string tempPath_;
    int fd_ = -1;
    int width_, height_;
    int rowsWritten_ = 0;
    std::unique_ptr<Encoder> png_;
};

// Writes the whole bitmap as a PNG at `target`, as above.
void writePng(const ui::Bitmap& image, const std::string& target);

} // namespace zk::snapshot
