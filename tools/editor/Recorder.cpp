#include "editor/Recorder.h"

#include "render/OutputFormat.h"
#include "render/OutputTarget.h"
#include "render/RenderError.h"

#include <chrono>

namespace zk::editor {
namespace {

constexpr int kChunkFrames = 4096;
constexpr double kRingSeconds = 4; // the writer may stall this long before audio is lost

} // namespace

Recorder::Recorder(const std::string& path, const render::FileIdentity* input, double sampleRate,
                   int channels)
    : path_(path), channels_(channels),
      ring_(static_cast<size_t>(sampleRate * kRingSeconds) * static_cast<size_t>(channels)),
      interleaved_(static_cast<size_t>(kChunkFrames * channels)) {
    const render::OutputFormat format = render::chooseOutputFormat(path, std::nullopt);
    file_ = std::make_unique<render::OutputFile>(render::resolveOutputTarget(path, input), format,
                                                 sampleRate, channels, kChunkFrames, -1);
}

Recorder::~Recorder() {
    stop_.store(true);
    if (writer_.joinable()) writer_.join();
}

void Recorder::start() {
    writer_ = std::thread([this] { run(); });
}

void Recorder::push(const float* interleaved, int frames) noexcept {
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
    // Whole frames only, so the channels never slip.
    const size_t fits =
        ring_.writable() / static_cast<size_t>(channels_) * static_cast<size_t>(channels_);
    const size_t pushed = ring_.push(interleaved, std::min(samples, fits));
    if (pushed < samples)
        lost_.fetch_add(static_cast<int64_t>((samples - pushed) / static_cast<size_t>(channels_)),
                        std::memory_order_relaxed);
}

bool Recorder::drain() {
    const size_t available = ring_.readable();
    if (available == 0) return false;
    const size_t samples = std::min(available, interleaved_.size());
    const size_t got = ring_.pop(interleaved_.data(), samples);
    const int frames = static_cast<int>(got / static_cast<size_t>(channels_));
    if (error_.empty()) {
        try {
            file_->writeInterleaved(interleaved_.data(), frames);
        } catch (const std::exception& e) {
            error_ = e.what(); // keep draining so the render thread never stalls
        }
    }
    return true;
}

void Recorder::run() {
    while (!stop_.load()) {
        if (!drain()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Recorder::finish() {
    stop_.store(true);
    if (writer_.joinable()) writer_.join();
    while (drain()) {
    }
    if (!error_.empty()) throw render::RenderError(error_);
    file_->commit();
}

} // namespace zk::editor
