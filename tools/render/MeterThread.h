// The loudness and peak meters of a render's input and output, run on a thread of their own
// beside the processing (the second core does the metering while the first renders), so the
// summary adds little to a render's time. The render hands its blocks over by copy, gathered
// into chunks of several thousand frames; a fixed set of chunks bounds the memory, and the
// render waits only when the meters fall a whole set behind. Where no thread can be started,
// the meters run in the render's own thread.
#pragma once

#include "render/LevelMeter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zk::render {

class MeterThread {
public:
    MeterThread(int channels, double sampleRate);
    ~MeterThread();
    MeterThread(const MeterThread&) = delete;
    MeterThread& operator=(const MeterThread&) = delete;

    // Any number of frames, in stream order.
    void addInput(const float* const* planar, int64_t frames);
    void addOutput(const float* const* planar, int64_t frames);

    // Waits until everything added is measured; throws what a meter threw.
    void finish(Levels& input, Levels& output);

private:
    static constexpr int64_t kChunkFrames = 8192;
    static constexpr int kChunks = 8;

    struct Chunk {
        int stream = 0; // 0 input, 1 output
        int64_t frames = 0;
        std::vector<float> samples; // planar: kChunkFrames per channel
    };

    void add(int stream, const float* const* planar, int64_t frames);
    void submit(int stream);
    Chunk* takeFree();
    void measure(Chunk& chunk);
    void stop();
    void run();

    int channels_;
    std::unique_ptr<LevelMeter> meters_[2];
    std::vector<std::unique_ptr<Chunk>> chunks_;
    Chunk* open_[2] = {nullptr, nullptr};

    std::mutex mutex_;
    std::condition_variable workReady_, chunkFree_;
    std::deque<Chunk*> queue_;
    std::vector<Chunk*> free_;
    bool stopping_ = false;
    std::exception_ptr error_;
    std::thread worker_;
};

} // namespace zk::render
