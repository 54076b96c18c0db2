/*
 * Plays a looping source through the unit with a feeder, a watcher and, if a device opens, its
 * audio thread. The feeder reads ahead into `input_`; the rendering thread takes from it, runs the
 * unit and passes the result to the recorder and the device. The audio thread renders in device
 * mode, otherwise the watcher does, and closing the device before the watcher takes over keeps
 * them from rendering at once. The unit and the recorder must outlive stop().
 */
#include "editor/Player.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

namespace zk::editor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kInputSeconds = 1.0;     // how far the feeder reads ahead
constexpr double kPrefillSeconds = 0.25;  // read before the first render
constexpr double kDeviceStallSeconds = 1; // a device silent this long is gone
constexpr double kTimekeepingWindow = 1;  // seconds over which the device's pace is judged
constexpr double kTooFast = 1.5;          // asking for more than this times real time

} // namespace

// Members initialise in declaration order, so source_ has to be declared before channels_ and
// rate_, which read it. The input buffer holds one second: 96000 samples for 48 kHz stereo.
Player::Player(tool::UnitHost& unit, std::unique_ptr<render::BlockSource> first, SourceMaker reopen,
               Recorder* recorder)
    : unit_(unit), source_(std::move(first)), reopen_(std::move(reopen)), recorder_(recorder),
      channels_(source_->channels()), rate_(source_->sampleRate()),
      input_(static_cast<size_t>(rate_ * kInputSeconds) * static_cast<size_t>(channels_)),
      inInterleaved_(static_cast<size_t>(kBlock * channels_)),
      outInterleaved_(static_cast<size_t>(kBlock * channels_)),
      inPlanar_(static_cast<size_t>(kBlock * channels_)),
      outPlanar_(static_cast<size_t>(kBlock * channels_)) {}

Player::~Player() {
    stop();
}

// The feeder first gets a quarter second ahead, 24000 samples for 48 kHz stereo, so the first
// blocks are not silent. The wait ends after one second in any case, as a source that fails never
// fills the buffer.
void Player::start(bool useDevice) {
    feeder_ = std::thread([this] { feed(); });
    const auto until = Clock::now() + std::chrono::seconds(1);
    const size_t prefill = static_cast<size_t>(rate_ * kPrefillSeconds) * channels_;
    while (input_.readable() < prefill && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // deviceMode_ is settled before the watcher thread exists, which reads it first to choose
    // between guarding the device and pacing by the clock.
    if (useDevice) {
        std::string why;
        if (output_.start(rate_, &Player::renderToDevice, this, why))
            deviceMode_.store(true);
        else
            std::fprintf(stderr, "tolvalite editor: %s; playing on, paced by the clock\n",
                         why.c_str());
    }
    watcher_ = std::thread([this] { watch(); });
}

void Player::stop() {
    // The flag ends the loops of both threads. The watcher is joined first because it may itself
    // be rendering or closing the device. The joinable() tests let the destructor repeat a stop
    // already made.
    stop_.store(true);
    if (watcher_.joinable()) watcher_.join();
    {
        std::lock_guard lock(outputMutex_);
        output_.close();
    }
    if (feeder_.joinable()) feeder_.join();
}

void Player::renderToDevice(void* self, float* interleaved, unsigned long frames) {
    static_cast<Player*>(self)->render(interleaved, static_cast<int>(frames));
}

// Works in pieces of at most kBlock, the size of the scratch buffers: a request for two and a half
// blocks takes three passes. With no `deviceOut` the result goes to the recorder alone, if there
// is one.
void Player::render(float* deviceOut, int frames) noexcept {
    const size_t ch = static_cast<size_t>(channels_);
    float* inPlanes[2] = {inPlanar_.data(), inPlanar_.data() + kBlock};
    float* outPlanes[2] = {outPlanar_.data(), outPlanar_.data() + kBlock};
    while (frames > 0) {
        const int n = frames < kBlock ? frames : kBlock;
        const size_t samples = static_cast<size_t>(n) * ch;
        const size_t got = input_.pop(inInterleaved_.data(), samples);
        // A feeder that fell behind leaves a gap of silence, never a wait.
        std::memset(inInterleaved_.data() + got, 0, (samples - got) * sizeof(float));
        for (int i = 0; i < n; ++i)
            for (size_t c = 0; c < ch; ++c)
                inPlanes[c][i] = inInterleaved_[static_cast<size_t>(i) * ch + c];
        unit_.render(inPlanes, outPlanes, n);
        if (recorder_ != nullptr) {
            for (int i = 0; i < n; ++i)
                for (size_t c = 0; c < ch; ++c)
                    outInterleaved_[static_cast<size_t>(i) * ch + c] = outPlanes[c][i];
            recorder_->push(outInterleaved_.data(), n);
        }
        if (deviceOut != nullptr) {
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < AudioOutput::kChannels; ++c) // mono plays on both sides
                    *deviceOut++ = outPlanes[c < channels_ ? c : 0][i];
        }
        frames -= n;
    }
}

void Player::feed() {
    constexpr int kChunk = 1024;
    const size_t ch = static_cast<size_t>(channels_);
    std::vector<float> planar(static_cast<size_t>(kChunk) * ch), interleaved(planar.size());
    float* planes[2] = {planar.data(), planar.data() + kChunk};
    while (!stop_.load()) {
        // Waits for room for a full chunk, 2048 samples in stereo, so the push below fits.
        if (input_.writable() < interleaved.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        int64_t n = 0;
        try {
            n = source_->read(planes, kChunk);
            if (n == 0) { // the end: loop from the start
                source_ = reopen_();
                n = source_->read(planes, kChunk);
                // Without this an input that became empty would be reopened over and over.
                if (n == 0) throw std::runtime_error("it holds no audio any more");
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr,
                         "tolvalite editor: cannot read the input again (%s); playing "
                         "silence\n",
                         e.what());
            // Ends only the feeder: render() fills with silence once the buffer runs dry, and the
            // session goes on.
            return;
        }
        for (int64_t i = 0; i < n; ++i)
            for (size_t c = 0; c < ch; ++c)
                interleaved[static_cast<size_t>(i) * ch + c] = planes[c][i];
        input_.push(interleaved.data(), static_cast<size_t>(n) * ch);
    }
}

void Player::watch() {
    // Device mode: the device keeps time. One that stops asking for audio is gone; one that
    // asks much faster than real time (a null sink) keeps none. Either way the clock takes over.
    const char* lost = nullptr;
    auto windowStart = Clock::now(), lastChange = windowStart;
    uint64_t windowFrames = output_.framesPlayed(), lastFrames = windowFrames;
    while (deviceMode_.load() && !stop_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const uint64_t frames = output_.framesPlayed();
        const auto now = Clock::now();
        if (frames != lastFrames) {
            lastFrames = frames;
            lastChange = now;
        }
        // At 48 kHz, more than 72000 frames in a one-second window is too fast. A stall is
        // measured apart, from the last change in the count.
        const double window = std::chrono::duration<double>(now - windowStart).count();
        if (output_.ended() ||
            std::chrono::duration<double>(now - lastChange).count() > kDeviceStallSeconds)
            lost = "the audio device stopped";
        else if (window >= kTimekeepingWindow &&
                 static_cast<double>(frames - windowFrames) > kTooFast * rate_ * window)
            lost = "the audio device does not keep time";
        if (window >= kTimekeepingWindow) {
            windowStart = now;
            windowFrames = frames;
        }
        if (lost == nullptr) continue;
        {
            std::lock_guard lock(outputMutex_);
            output_.close(); // the audio thread no longer renders once this returns
        }
        // Ends this loop, and only after close(): the audio thread must be out of render() before
        // the clock loop below calls it.
        deviceMode_.store(false);
        std::fprintf(stderr, "tolvalite editor: %s; playing on, paced by the clock\n", lost);
    }
    // Clock pacing: one block per block duration; a stall of more than 200 ms is not made up.
    const auto period = std::chrono::duration<double>(kBlock / rate_);
    auto next = Clock::now();
    while (!stop_.load()) {
        render(nullptr, kBlock);
        // Counts from the previous deadline, not from now, so render time and late wake-ups do not
        // add up. A lag of 150 ms is made up by blocks without a sleep between them; one of 300 ms
        // is dropped.
        next += std::chrono::duration_cast<Clock::duration>(period);
        const auto now = Clock::now();
        if (next < now - std::chrono::milliseconds(200)) next = now; // a long stall: start over
        std::this_thread::sleep_until(next);
    }
}

} // namespace zk::editor
