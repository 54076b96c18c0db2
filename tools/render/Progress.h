// A one-line progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <cstdint>

namespace zk::render {

class Progress {
public:
    // `total` frames, or a value <= 0 when the length is unknown (shows a frame count only).
    Progress(const char* label, int64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(int64_t done);
    void finish(); // erases the bar so the summary starts on a clean line

private:
    const char* label_;
    int64_t total_;
    bool enabled_;
    int lastStep_ = -1; // last percent (or frame count / 2^16) drawn
    bool drawn_ = false;
};

} // namespace zk::render
