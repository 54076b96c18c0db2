// The render command's side of the Audio Unit host interface: one effect instance opened from
// a bundle, fed through a render callback and pulled with AudioUnitRender, as any host would.
#pragma once

#include <zkplatform/AudioUnitHost.h>

#include <string>

namespace zk::render {

// "AudioUnitInitialize failed: error -10868 (format not supported)".
std::string describeStatus(const char* call, OSStatus status);

class UnitHost {
public:
    // Opens the bundle and one instance. Throws RenderError naming the failing call and status.
    explicit UnitHost(const std::string& bundlePath);
    ~UnitHost();
    UnitHost(const UnitHost&) = delete;
    UnitHost& operator=(const UnitHost&) = delete;

    // Main thread, before initialize(): float non-interleaved input and output formats at
    // `sampleRate` with `channels`, the largest block, and the input render callback.
    void configure(double sampleRate, int channels, int maxFrames);
    void setParameter(AudioUnitParameterID id, float value);
    void initialize();

    // Reported latency in seconds (kAudioUnitProperty_Latency).
    double latencySeconds();
    // The parameter's value, or the call's error status (not thrown: a unit without a meter
    // still renders).
    OSStatus parameter(AudioUnitParameterID id, float& value);

    // Renders `frames` (at most maxFrames) of `input` into `output`, both planar.
    void render(const float* const* input, float* const* output, int frames);

private:
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags* flags,
                                const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                AudioBufferList* ioData);

    ZKBundleRef bundle_ = nullptr;
    AudioComponentInstance unit_ = nullptr;
    bool initialized_ = false;
    int channels_ = 0;
    int maxFrames_ = 0;
    Float64 sampleTime_ = 0;
    // The block the render callback hands to the unit during one render() call.
    const float* const* pendingInput_ = nullptr;
    UInt32 pendingFrames_ = 0;
};

} // namespace zk::render
