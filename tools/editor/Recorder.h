// `--out`: what the render thread plays, written to a file by a thread of its own. The render
// thread only pushes into a lock-free ring; the writer drains it every few milliseconds into a
// temporary file beside the target, renamed over it once complete.
#pragma once

#include "editor/SampleRing.h"
#include "render/OutputFile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zk::editor {

class Recorder {
public:
    // Creates the temporary file now, so an unwritable target fails before anything plays.
    // `input` is the played file (null for the demo): it is never the target. Throws
    // render::RenderError.
    Recorder(const std::string& path, const render::FileIdentity* input, double sampleRate,
             int channels);
    ~Recorder(); // stops; removes the temporary file unless finish() succeeded
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void start();
    // [render thread] Interleaved frames; never blocks. What does not fit is counted as lost.
    void push(const float* interleaved, int frames) noexcept;
    // Stops the writer, writes what is left and renames the file over the target. Throws
    // render::RenderError when the file could not be written.
    void finish();

    int64_t framesLost() const { return lost_.load(); }

private:
    void run();
    bool drain(); // false when nothing was waiting

    std::string path_;
    int channels_;
    SampleRing ring_;
    std::unique_ptr<render::OutputFile> file_;
    std::vector<float> interleaved_;
    std::thread writer_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> lost_{0};
    std::string error_; // the writer's failure, reported by finish()
};

} // namespace zk::editor
