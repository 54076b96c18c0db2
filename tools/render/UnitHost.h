// The render command's side of the Audio Unit host interface: one effect instance opened from
// a bundle, fed through a render callback and pulled with AudioUnitRender, as any host would.
#pragma once

#include <zkplatform/AudioUnitHost.h>

#include <string>
#include <vector>

namespace zk::render {

// One parameter as the unit describes it (kAudioUnitProperty_ParameterInfo).
struct ParameterDesc {
    AudioUnitParameterID id = 0;
    std::string name; // as the unit reports it; may hold any bytes
    float minValue = 0, maxValue = 0, defaultValue = 0;
    UInt32 flags = 0;
    bool isMeter() const { return (flags & kAudioUnitParameterFlag_MeterReadOnly) != 0; }
    bool isWritable() const { return (flags & kAudioUnitParameterFlag_IsWritable) != 0; }
};

// "AudioUnitInitialize failed: error -10868 (format not supported)".
std::string describeStatus(const std::string& call, OSStatus status);

class UnitHost {
public:
    // Opens the bundle and one instance of its effect. Throws RenderError naming the bundle and
    // the cause: a missing path, whatever the runtime refuses (its message, one line), a
    // component that is not an effect, the failing call and status.
    explicit UnitHost(const std::string& bundlePath);
    ~UnitHost();
    UnitHost(const UnitHost&) = delete;
    UnitHost& operator=(const UnitHost&) = delete;

    // Main thread, before initialize(): float non-interleaved input and output formats at
    // `sampleRate` with `channels`, the largest block, and the input render callback.
    void configure(double sampleRate, int channels, int maxFrames);
    void setParameter(AudioUnitParameterID id, float value);
    // The unit's global parameters in the order of its parameter list. Throws RenderError when
    // the list or a description cannot be read.
    std::vector<ParameterDesc> parameters();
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
