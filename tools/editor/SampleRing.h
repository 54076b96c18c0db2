// A lock-free ring of float samples between exactly one writing and one reading thread: the
// render thread hands audio to the recorder (and the feeder hands audio to the render thread)
// without a lock, an allocation or a system call on the real-time side.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

namespace zk::editor {

class SampleRing {
public:
    // Room for at least `samples` samples (rounded up to a power of two).
    explicit SampleRing(size_t samples) {
        size_t capacity = 2;
        while (capacity < samples)
            capacity *= 2;
        mask_ = capacity - 1;
        data_ = std::make_unique<float[]>(capacity);
    }

    size_t capacity() const { return mask_ + 1; }
    // [reader] Samples ready to read.
    size_t readable() const {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed);
    }
    // [writer] Samples that fit.
    size_t writable() const {
        return capacity() -
               (head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire));
    }

    // [writer] Writes up to n samples; returns how many fitted.
    size_t push(const float* in, size_t n) {
        const size_t head = head_.load(std::memory_order_relaxed);
        n = std::min(n, writable());
        for (size_t i = 0; i < n; ++i)
            data_[(head + i) & mask_] = in[i];
        head_.store(head + n, std::memory_order_release);
        return n;
    }
    // [reader] Reads up to n samples; returns how many it read.
    size_t pop(float* out, size_t n) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        n = std::min(n, readable());
        for (size_t i = 0; i < n; ++i)
            out[i] = data_[(tail + i) & mask_];
        tail_.store(tail + n, std::memory_order_release);
        return n;
    }

private:
    std::unique_ptr<float[]> data_;
    size_t mask_ = 0;
    alignas(64) std::atomic<size_t> head_{0}; // total samples written
    alignas(64) std::atomic<size_t> tail_{0}; // total samples read
};

} // namespace zk::editor
