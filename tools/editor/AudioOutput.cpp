/*
 * Opens the default output through PortAudio and passes its buffer requests to the caller's render
 * function, counting the frames served. start() stores the function and its context before the
 * stream exists, because the callback may run as soon as the stream starts; a failure after
 * initialisation goes through close(). Atomics carry the frame count and two flags between
 * threads, the flags telling a stream that died from one being closed.
 */
#include "editor/AudioOutput.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace zk::editor {
namespace {

// ALSA reports through a handler of its own; a silent one keeps it quiet for good.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Sends stderr to /dev/null for its lifetime: what the sound systems print while PortAudio
// probes them (JACK's "cannot connect to server", ALSA's configuration notes) is theirs.
class QuietStderr {
public:
    // Redirects the descriptor itself, which also catches libraries that write to it directly. If
    // dup fails nothing is redirected, because there would be no way back.
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

} // namespace

int AudioOutput::callback(const void*, void* output, unsigned long frames,
                          const PaStreamCallbackTimeInfo*, unsigned long, void* self) {
    auto* out = static_cast<AudioOutput*>(self);
    out->render_(out->context_, static_cast<float*>(output), frames);
    out->frames_.fetch_add(frames, std::memory_order_relaxed);
    return paContinue;
}

void AudioOutput::finished(void* self) {
    auto* out = static_cast<AudioOutput*>(self);
    // PortAudio also calls this after an abort, so only a stream that stops before close() has
    // begun counts as ended.
    if (!out->closing_.load()) out->ended_.store(true);
}

bool AudioOutput::start(double sampleRate, RenderFn render, void* context, std::string& why) {
    render_ = render;
    context_ = context;
    snd_lib_error_set_handler(quietAlsa);
    QuietStderr quiet;
    PaError err = Pa_Initialize();
    if (err != paNoError) {
        why = Pa_GetErrorText(err);
        return false;
    }
    // Set only after success: Pa_Terminate must pair with a successful Pa_Initialize.
    initialized_ = true;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info == nullptr) {
        why = "no audio output device";
        close();
        return false;
    }
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = kChannels;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = info->defaultHighOutputLatency;
    err = Pa_OpenStream(&stream_, nullptr, &params, sampleRate, 512, paClipOff,
                        &AudioOutput::callback, this);
    // PortAudio accepts this callback only while the stream is stopped, so it goes in before the
    // start.
    if (err == paNoError) err = Pa_SetStreamFinishedCallback(stream_, &AudioOutput::finished);
    if (err == paNoError) err = Pa_StartStream(stream_);
    if (err != paNoError) {
        why = std::string("the audio output device refused to play: ") + Pa_GetErrorText(err);
        close();
        return false;
    }
    return true;
}

void AudioOutput::close() {
    // Must come before the abort, or finished() would report our own stop as a lost device.
    closing_.store(true);
    if (stream_ != nullptr || initialized_) {
        QuietStderr quiet;
        if (stream_ != nullptr) {
            Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        }
        if (initialized_) Pa_Terminate();
        initialized_ = false;
    }
}

} // namespace zk::editor
