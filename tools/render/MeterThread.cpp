/*
 * Gathers input and output blocks into chunks that travel in a circle: from free_ to open_ while
 * being filled, to queue_ when full, through the worker's meters and back to free_. mutex_ guards
 * the queue, the free list and the stop flag while the worker runs; the meters are touched by the
 * worker alone until it is joined. finish() must come last, since it sends off the partly filled
 * chunks and ends the worker.
 */
#include "render/MeterThread.h"

#include <algorithm>
#include <csignal>
#include <system_error>

namespace zk::render {

MeterThread::MeterThread(int channels, double sampleRate) : channels_(channels) {
    for (auto& meter : meters_)
        meter = std::make_unique<LevelMeter>(channels, sampleRate, static_cast<int>(kChunkFrames));
    for (int k = 0; k < kChunks; ++k) {
        auto chunk = std::make_unique<Chunk>();
        chunk->samples.resize(static_cast<size_t>(kChunkFrames * channels));
        free_.push_back(chunk.get());
        chunks_.push_back(std::move(chunk));
    }
    // Signals stay with the render's thread: the worker starts with them all held back.
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so signals are blocked just for the start
    // and the old mask is restored afterwards, also when no thread could be started.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread: submit() measures in place.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

MeterThread::~MeterThread() {
    stop();
}

void MeterThread::addInput(const float* const* planar, int64_t frames) {
    add(0, planar, frames);
}

void MeterThread::addOutput(const float* const* planar, int64_t frames) {
    add(1, planar, frames);
}

void MeterThread::add(int stream, const float* const* planar, int64_t frames) {
    int64_t done = 0;
    while (done < frames) {
        Chunk*& chunk = open_[stream];
        if (chunk == nullptr) {
            chunk = takeFree();
            chunk->stream = stream;
            chunk->frames = 0;
        }
        // With an empty chunk, 10000 frames split into 8192, submitted at once, and 1808 that wait
        // in the open chunk.
        const int64_t n = std::min(frames - done, kChunkFrames - chunk->frames);
        for (int c = 0; c < channels_; ++c)
            std::copy_n(planar[c] + done, n,
                        chunk->samples.data() + c * kChunkFrames + chunk->frames);
        chunk->frames += n;
        done += n;
        if (chunk->frames == kChunkFrames) submit(stream);
    }
}

MeterThread::Chunk* MeterThread::takeFree() {
    std::unique_lock lock(mutex_);
    // This wait ends because at most one chunk, the other stream's, can be open here; the
    // remaining seven are free or on their way back from the worker.
    chunkFree_.wait(lock, [this] { return !free_.empty(); });
    Chunk* chunk = free_.back();
    free_.pop_back();
    return chunk;
}

void MeterThread::submit(int stream) {
    Chunk* chunk = open_[stream];
    open_[stream] = nullptr;
    // finish() submits both streams, even one with nothing open.
    if (chunk == nullptr) return;
    if (!worker_.joinable()) {
        measure(*chunk);
        free_.push_back(chunk);
        if (error_) std::rethrow_exception(error_);
        return;
    }
    bool wasIdle = false;
    {
        std::lock_guard lock(mutex_);
        // The worker sleeps only on an empty queue, so a push onto a non-empty one needs no
        // wake-up.
        wasIdle = queue_.empty();
        queue_.push_back(chunk);
    }
    if (wasIdle) workReady_.notify_one();
}

void MeterThread::measure(Chunk& chunk) {
    if (error_) return;
    // For mono the second pointer equals the first; for stereo it is 8192 samples further on.
    const float* planar[2] = {chunk.samples.data(),
                              chunk.samples.data() + (channels_ - 1) * kChunkFrames};
    try {
        meters_[chunk.stream]->add(planar, chunk.frames);
    } catch (...) {
        // An exception leaving the thread would end the process, so the first one is kept for
        // finish(). Later chunks go unmeasured but still return to free_, which keeps the render
        // from stalling.
        error_ = std::current_exception();
    }
}

void MeterThread::run() {
    for (;;) {
        Chunk* chunk = nullptr;
        {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Reached with an empty queue only when stopping, so everything queued is measured
            // before the worker ends.
            if (queue_.empty()) return;
            chunk = queue_.front();
            queue_.pop_front();
        }
        // error_ is only written here (and read after join), so the meters need no lock.
        measure(*chunk);
        {
            std::lock_guard lock(mutex_);
            free_.push_back(chunk);
        }
        chunkFree_.notify_one();
    }
}

void MeterThread::stop() {
    // Lets the destructor call this again after finish().
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_one();
    worker_.join();
}

void MeterThread::finish(Levels& input, Levels& output) {
    submit(0);
    submit(1);
    stop();
    // Thrown before either result is assigned, so a failure leaves the caller's Levels untouched.
    if (error_) std::rethrow_exception(error_);
    input = meters_[0]->levels();
    output = meters_[1]->levels();
}

} // namespace zk::render
