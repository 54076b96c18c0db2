// The default audio output device through PortAudio: stereo float at the source's rate, filled
// by a render function on PortAudio's audio thread. PortAudio and the sound systems below it
// (ALSA, JACK) print their own diagnostics on stderr while they probe; that chatter is kept off
// the user's terminal, our own messages say what matters.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

typedef void PaStream;
struct PaStreamCallbackTimeInfo;

namespace zk::editor {

class AudioOutput {
public:
    static constexpr int kChannels = 2;
    // [audio thread] Fills `frames` interleaved stereo frames.
    using RenderFn = void (*)(void* context, float* interleaved, unsigned long frames);

    AudioOutput() = default;
    ~AudioOutput() { close(); }
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens and starts the default output device. False, with a reason, when there is none or
    // it refuses the rate.
    bool start(double sampleRate, RenderFn render, void* context, std::string& why);
    // Stops and releases the device; the render function is not called any more once this
    // returns. Safe to call again.
    void close();

    // How many frames the device has asked for so far: it stalls when the device is gone, and
    // a device that does not keep time (a null sink) asks far faster than real time.
    uint64_t framesPlayed() const { return frames_.load(std::memory_order_relaxed); }
    // True once the stream ended on its own (the device went away or failed).
    bool ended() const { return ended_.load(); }

private:
    static int callback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                        void* self);
    static void finished(void* self);

    PaStream* stream_ = nullptr;
    bool initialized_ = false;
    RenderFn render_ = nullptr;
    void* context_ = nullptr;
    std::atomic<uint64_t> frames_{0};
    std::atomic<bool> ended_{false};
    std::atomic<bool> closing_{false};
};

} // namespace zk::editor
