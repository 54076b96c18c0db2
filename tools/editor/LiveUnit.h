// The editor command's instance: opened from a bundle through the runtime, set to the source's
// rate and channels, fed through a render callback and pulled with AudioUnitRender on whichever
// thread renders (one at a time).
#pragma once

#include <zkplatform/AudioUnitHost.h>

#include <string>

namespace zk::editor {

class LiveUnit {
public:
    static constexpr int kMaxFrames = 4096;

    // Opens the bundle and an instance, sets the formats and initialises. Throws
    // render::RenderError with a one-line reason.
    LiveUnit(const std::string& bundlePath, double sampleRate, int channels);
    ~LiveUnit();
    LiveUnit(const LiveUnit&) = delete;
    LiveUnit& operator=(const LiveUnit&) = delete;

    AudioUnit handle() const { return unit_; }
    int channels() const { return channels_; }

    // [render thread] Renders `frames` (at most kMaxFrames) planar frames of `input` into
    // `output`. No allocation, lock or exception; on failure the output is silence.
    OSStatus render(const float* const* input, float* const* output, int frames) noexcept;
    // [main thread] The parameter's current value; 0 when it cannot be read.
    float parameter(AudioUnitParameterID id) const;

private:
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags* flags,
                                const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                AudioBufferList* ioData);

    ZKBundleRef bundle_ = nullptr;
    AudioComponentInstance unit_ = nullptr;
    bool initialized_ = false;
    int channels_ = 0;
    Float64 sampleTime_ = 0;
    const float* const* pendingInput_ = nullptr;
    UInt32 pendingFrames_ = 0;
};

} // namespace zk::editor
