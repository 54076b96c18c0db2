// The commands' side of the Audio Unit host interface: one instance opened from a bundle, given
// float formats and its largest block, fed through an input callback and pulled with
// AudioUnitRender, as any host would. Render, snapshot and editor all play through it.
#pragma once

#include <zkplatform/AudioUnitHost.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zk::tool {

// What the host side throws: one line naming the bundle or the failing call and its status.
struct HostError : std::runtime_error {
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

// One parameter as the unit describes it (kAudioUnitProperty_ParameterInfo).
struct ParameterDesc {
    AudioUnitParameterID id = 0;
    std::string name; // as the unit reports it; may hold any bytes
    float minValue = 0, maxValue = 0;
    UInt32 flags = 0;
    bool isMeter() const { return (flags & kAudioUnitParameterFlag_MeterReadOnly) != 0; }
    bool isWritable() const { return (flags & kAudioUnitParameterFlag_IsWritable) != 0; }
};

// "AudioUnitInitialize failed: error -10868 (format not supported)".
std::string describeStatus(const std::string& call, OSStatus status);

// Throws HostError "cannot open bundle 'PATH': <the system's reason>" when nothing is at `path`:
// the system's words say more than the runtime's refusal.
void requireBundle(const std::string& path);

class UnitHost {
public:
    // Which components a command takes.
    enum class Accept { AnyComponent, EffectsOnly };
    // What render() returns when the unit reported success but left an output buffer null.
    static constexpr OSStatus kNoOutputBuffer = 0x6E627566; // 'nbuf'

    // Opens the bundle and one instance of its component. Throws HostError naming the bundle
    // and the cause: whatever the runtime refuses (its message, one line), a component that is
    // not an effect when only effects are accepted, the failing call and status.
    explicit UnitHost(const std::string& bundlePath, Accept accept = Accept::AnyComponent);
    ~UnitHost();
    UnitHost(const UnitHost&) = delete;
    UnitHost& operator=(const UnitHost&) = delete;

    AudioUnit handle() const { return unit_; }
    // What the bundle's manifest says the component is.
    const AudioComponentDescription& description() const { return description_; }

    // [main thread] Before initialize(): float non-interleaved input and output formats at
    // `sampleRate` with `channels` (1 or 2), the largest block, and the input render callback.
    void configure(double sampleRate, int channels, int maxFrames);
    void setParameter(AudioUnitParameterID id, float value);
    // The unit's global parameters in the order of its parameter list. Throws HostError when
    // the list or a description cannot be read.
    std::vector<ParameterDesc> parameters();
    void initialize();

    // Reported latency in seconds (kAudioUnitProperty_Latency).
    double latencySeconds();
    // The parameter's value, or the call's error status (not thrown: a unit without a meter
    // still renders).
    OSStatus parameter(AudioUnitParameterID id, float& value) const;

    // [render thread, one at a time] Renders `frames` (at most maxFrames) planar frames of
    // `input` into `output`. No allocation, lock or exception: on failure the output is silence
    // and the result is AudioUnitRender's status, or kNoOutputBuffer.
    OSStatus render(const float* const* input, float* const* output, int frames) noexcept;

private:
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags* flags,
                                const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                AudioBufferList* ioData);

    ZKBundleRef bundle_ = nullptr;
    AudioComponentDescription description_{};
    AudioComponentInstance unit_ = nullptr;
    bool initialized_ = false;
    int channels_ = 0;
    Float64 sampleTime_ = 0;
    // The block the render callback hands to the unit during one render() call.
    const float* const* pendingInput_ = nullptr;
    UInt32 pendingFrames_ = 0;
};

} // namespace zk::tool
