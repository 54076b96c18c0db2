#include "render/Progress.h"

#include <cstdio>
#include <unistd.h>

namespace zk::render {

Progress::Progress(const char* label, int64_t total)
    : label_(label), total_(total), enabled_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    finish();
}

void Progress::update(int64_t done) {
    if (!enabled_) return;
    if (total_ <= 0) {
        // Unknown length: redraw every 2^16 frames or so.
        if ((done >> 16) == lastStep_) return;
        lastStep_ = static_cast<int>(done >> 16);
        std::fprintf(stderr, "\r%s %lld frames", label_, static_cast<long long>(done));
    } else {
        const int percent = static_cast<int>(done >= total_ ? 100 : done * 100 / total_);
        if (percent == lastStep_) return;
        lastStep_ = percent;
        constexpr int width = 40;
        const int filled = percent * width / 100;
        char bar[width + 1];
        for (int i = 0; i < width; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[width] = '\0';
        std::fprintf(stderr, "\r%s [%s] %3d%%", label_, bar, percent);
    }
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

} // namespace zk::render
