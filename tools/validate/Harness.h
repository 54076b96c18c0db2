// What the checks share: an instance opened through the runtime, stream formats, property
// reads, and a renderer that feeds the unit from a render callback and owns its buffers.
#pragma once

#include "FloatFormat.h"
#include "RenderStatus.h"
#include "validate/Report.h"
#include "zkplatform/AudioUnitHost.h"

#include <array>
#include <string>
#include <vector>

namespace zk::validate {

// One instance, disposed with the object.
class Unit {
public:
    explicit Unit(ZKBundleRef bundle);
    ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    OSStatus openStatus() const { return status_; }
    AudioUnit get() const { return unit_; }
    explicit operator bool() const { return unit_ != nullptr; }

    // Sets the input and output formats (same rate and channels), then Initialize.
    OSStatus prepare(double rate, UInt32 channels);
    OSStatus setFormat(AudioUnitScope scope, const AudioStreamBasicDescription& format);
    OSStatus getParameter(AudioUnitParameterID id, float& value) const;
    // The render counter and bypass flag of the private render-status property.
    OSStatus renderStatus(UInt32& count, UInt32& bypass) const;

private:
    AudioUnit unit_ = nullptr;
    OSStatus status_ = noErr;
};

// True when `ref` is an object of `type`. A unit may hand out a plain C string (or another
// pointer) where an object belongs; the validator tells them apart before it reads or releases
// one, without touching memory that is not an object.
bool isObjectOfType(CFTypeRef ref, CFTypeID type);
// The text of a string object the unit handed out; false when `ref` is none.
bool readString(CFTypeRef ref, std::string& text);
// The same quoted for a report line, or why there is none.
std::string stringText(CFTypeRef ref);

// The buffers of a list; a list declares one and carries mNumberBuffers.
inline AudioBuffer* buffersOf(AudioBufferList& list) {
    return list.mBuffers;
}
inline const AudioBuffer* buffersOf(const AudioBufferList& list) {
    return list.mBuffers;
}

// The signal fed to the unit's input.
enum class Signal { Silence, Sine };

// Feeds a unit from a render callback and renders into buffers it owns (or, on request,
// into null buffers the unit fills in).
class Renderer {
public:
    static constexpr UInt32 kMaxChannels = 8;

    Renderer(AudioUnit unit, UInt32 channels, UInt32 maxFrames, double rate);
    OSStatus attachInput(); // installs the render callback on input element 0
    void setSignal(Signal signal, float amplitude = 0.5f, double hz = 997.0);

    // Renders one block; `nullData` leaves the output data pointers null.
    OSStatus render(UInt32 frames, AudioUnitRenderActionFlags* flags = nullptr, UInt32 bus = 0,
                    bool nullData = false, UInt32 bufferCount = 0);

    // After a render: the output samples and the input samples fed in that render.
    const float* output(UInt32 channel) const;
    const float* input(UInt32 channel) const { return fed_[channel].data(); }
    const AudioBufferList& outputList() const { return list_.list; }
    UInt32 inputCalls() const { return inputCalls_; }

private:
    static OSStatus supply(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                           UInt32 bus, UInt32 frames, AudioBufferList* data);

    struct List {
        AudioBufferList list;
        AudioBuffer more[kMaxChannels - 1];
    };

    AudioUnit unit_;
    UInt32 channels_;
    double rate_;
    Signal signal_ = Signal::Silence;
    float amplitude_ = 0.5f;
    double hz_ = 997.0;
    double phase_ = 0;
    double sampleTime_ = 0;
    UInt32 inputCalls_ = 0;
    std::array<std::vector<float>, kMaxChannels> out_;
    std::array<std::vector<float>, kMaxChannels> fed_;
    List list_{};
};

} // namespace zk::validate
