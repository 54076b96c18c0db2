// The plug-in base class: parameters, properties and formats, saved state and presets, and the
// render cycle. Derived classes declare their parameters, presets and channel configurations
// and implement the audio hooks; everything the host sees is served from here.
//
// Thread and state tags on host-facing members:
//   [main-thread]    the host's non-render threads (property, parameter, state calls)
//   [render-thread]  the host's real-time render thread
//   [any-thread]     either; lock-free
//   [initialized] / [!initialized]  the state the unit must be in for the call to succeed
#pragma once

#include "MidiQueue.h"
#include "PropertyListeners.h"
#include "RenderNotifySlots.h"
#include "RenderStatus.h"

#include "zkplatform/AudioUnit.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
namespace host {
class MainThreadSignal;
}

// One parameter's declaration. Parameter IDs are indices into the definition list.
struct ParamDef {
    const char* name = "";
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    AudioUnitParameterUnit unit = kAudioUnitParameterUnit_Generic;
    std::vector<const char*> valueStrings; // names of an indexed parameter's values
    bool isMeter = false;                  // written by the audio side; read-only for the host
    const char* unitName = nullptr;        // custom unit label, or null
    bool omitFromPresets = false;          // factory presets leave it alone
    bool hidden = false;                   // addressable by ID but not listed
};

// One factory preset: a name and values by parameter ID (may be shorter than the list).
struct PresetDef {
    const char* name = "";
    std::vector<float> values;
};

inline constexpr UInt32 kNoParam = 0xFFFFFFFFu;
inline constexpr UInt32 kMaxChannels = 8;
inline constexpr UInt32 kRenderNotifySlots = 16;

class AudioUnitBase {
public:
    using Listener = PropertyListeners::Listener;

    virtual ~AudioUnitBase();
    AudioUnitBase(const AudioUnitBase&) = delete;
    AudioUnitBase& operator=(const AudioUnitBase&) = delete;

    // ---- Audio hooks (slot order) -----------------------------------------------------------
    // [main-thread & while no render runs] Sizes and designs for a rate; may allocate.
    virtual void prepare(double sampleRate, UInt32 maxFrames, UInt32 channels) = 0;
    // [any-thread] Clears DSP state.
    virtual void reset() = 0;
    // [render-thread] One block or one segment between MIDI events. Instruments get null `in`.
    virtual void process(const float* const* in, float* const* out, UInt32 channels,
                         UInt32 frames) = 0;
    // [render-thread] Delivered between process calls.
    virtual void handleMIDI(const MIDIEvent& event);
    virtual double tailTime() const;
    virtual double latencySeconds() const;
    // Custom properties above kRenderStatusProperty: size 0 means "no such property".
    virtual UInt32 customPropertySize(AudioUnitPropertyID id) const;
    virtual bool customProperty(AudioUnitPropertyID id, void* outData);
    virtual void saveExtraState(CFMutableDictionaryRef state);
    virtual void restoreExtraState(CFDictionaryRef state);
    virtual void factoryPresetApplied(size_t presetIndex);

    // ---- Parameters -------------------------------------------------------------------------
    // [any-thread] Clamps and stores; may post a lock notification to the main queue.
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          float value, UInt32 bufferOffset);
    // [any-thread] The GetParameter selector's checks and read.
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* outValue) const;
    // [main-thread] The caller has validated the index.
    void fillParamInfo(UInt32 index, AudioUnitParameterInfo& info) const;
    // [any-thread] Applies the lock rule once; true when it changed a value. No notification.
    bool enforceLock();
    // [any-thread] Tells the host's parameter listeners on the main thread that `id` changed.
    // Lock-free and allocation-free (the render thread may write parameters); changes of one
    // parameter before the main thread gets to them are announced once. Only a unit with the
    // lock announces this way; for others it does nothing.
    void notifyParameterAsync(AudioUnitParameterID id) const;
    // [calling thread] Delivers a property change synchronously to the property listeners.
    void notify(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);

    // [main-thread & no notification running on another thread]
    void addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                             void* userData);
    void removePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc);
    void removePropertyListenerWithUserData(AudioUnitPropertyID id,
                                            AudioUnitPropertyListenerProc proc, void* userData);

    // ---- Properties -------------------------------------------------------------------------
    // [main-thread] Validates an address; on success size and writable describe the property.
    OSStatus propertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                          UInt32& size, Boolean& writable) const;
    // [main-thread]
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData, UInt32* ioSize);
    // [main-thread] Formats, connections and frame limits only while no render runs.
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* inData, UInt32 size);
    // [main-thread & !initialized, unless unchanged]
    OSStatus setFormat(AudioUnitScope scope, const AudioStreamBasicDescription& format,
                       AudioUnitElement element);
    // [any-thread] The bundle's root folder, or null. The caller releases it.
    static CFURLRef copyBundleURL();
    static void bundleAnchor();

    // ---- Saved state and presets ------------------------------------------------------------
    // [main-thread] A new dictionary; the caller releases it.
    CFMutableDictionaryRef copyClassInfo();
    // [main-thread] Applies a saved state; refused states change nothing.
    OSStatus restoreClassInfo(CFPropertyListRef plist);
    // [main-thread] The caller has validated the index.
    void applyPreset(size_t index);
    // [main-thread] Retains the new name before releasing the old one.
    void setPresentPreset(const AUPreset& preset);

    // ---- Lifecycle and render ---------------------------------------------------------------
    // [main-thread] Checks the formats against the channel configurations, then prepares.
    OSStatus initialize();
    // [main-thread] Lowers the flag; releases nothing.
    OSStatus uninitialize();
    // [any-thread, while no render runs] Clears DSP state when initialised; empties MIDI.
    OSStatus resetSelector();
    // [main-thread & while no render runs]
    void allocateAndPrepare();
    // [render-thread & initialized]
    OSStatus render(AudioUnitRenderActionFlags* ioFlags, const AudioTimeStamp* timeStamp,
                    UInt32 bus, UInt32 frames, AudioBufferList* ioData);
    // [main-thread]
    OSStatus addRenderNotify(AURenderCallback proc, void* userData);
    OSStatus removeRenderNotify(AURenderCallback proc, void* userData);
    // [render-thread, or while no render runs]
    OSStatus midiEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset);

    // ---- Read-only views (tests, tools, derived classes) -------------------------------------
    AudioComponentInstance instanceHandle() const { return instance_; }
    const AudioComponentDescription& description() const { return description_; }
    size_t parameterCount() const { return params.size(); }
    const ParamDef& paramDef(UInt32 id) const { return params[id]; }
    float parameterValue(UInt32 id) const { return values[id].load(std::memory_order_relaxed); }
    bool isInitialized() const { return initialized; }
    bool isInstrument() const { return instrument; }
    bool acceptsMIDI() const { return midiCapable; }
    UInt32 maximumFramesPerSlice() const { return maxFrames; }
    UInt32 renderCounter() const { return renderCount.load(std::memory_order_relaxed); }
    const AudioStreamBasicDescription& inputFormat() const { return inFormat; }
    const AudioStreamBasicDescription& outputFormat() const { return outFormat; }
    const AudioStreamBasicDescription& sidechainFormat() const { return scFormat; }
    size_t listenerCount() const { return listeners.size(); }
    UInt32 queuedMIDIEvents() const { return midi.size(); }
    const AUPreset& presentPreset() const { return present; }
    const AURenderCallbackStruct& inputCallback(UInt32 element) const {
        return sources[element & 1].callback;
    }
    const AudioUnitConnection& inputConnection(UInt32 element) const {
        return sources[element & 1].connection;
    }

protected:
    AudioUnitBase(AudioComponentInstance instance, const AudioComponentDescription& description,
                  std::vector<ParamDef> paramDefs, std::vector<PresetDef> presetDefs,
                  std::vector<AUChannelInfo> channelInfos);

    // [render-thread, inside process] The side-chain channels pulled for this cycle.
    const float* const* sidechainChannels() const { return scView; }
    UInt32 sidechainChannelCount() const { return scCount; }

    // The value store: the only home of current values. Meters are written here.
    std::vector<std::atomic<float>> values;
    // [main-thread, derived constructor] The lock: `lock` at 0.5 or more holds `locked` at 0.
    // Readies the main-thread work that announces what the lock changes; a unit without the
    // lock has none, so it leaves nothing on the main queue to wake the run loop for.
    void setLock(UInt32 lock, UInt32 locked);

    // Set by a derived constructor that wants a side-chain input.
    bool hasSidechain = false;
    // The editor's view factory, named by kAudioUnitProperty_CocoaUI; null: the unit has none.
    const char* viewFactory = nullptr;

private:
    struct InputSource {
        AURenderCallbackStruct callback{};
        AudioUnitConnection connection{};
        bool isSet() const {
            return callback.inputProc != nullptr || connection.sourceAudioUnit != nullptr;
        }
    };

    // Properties.cpp
    OSStatus checkGlobal(AudioUnitScope scope) const;
    OSStatus checkBus(AudioUnitScope scope, AudioUnitElement element) const;
    OSStatus checkInputBus(AudioUnitScope scope, AudioUnitElement element) const;
    UInt32 inputElementCount() const;
    AudioStreamBasicDescription& addressedFormat(AudioUnitScope scope, AudioUnitElement element);
    OSStatus readProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                          void* outData);
    OSStatus writeProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           const void* inData, UInt32 size);
    OSStatus setMaximumFrames(UInt32 frames);
    OSStatus setBypass(bool on);
    OSStatus writePresentPreset(const AUPreset& preset);
    bool isValidParam(UInt32 id) const { return id < params.size(); }

    // RenderCycle.cpp
    bool channelConfigurationAccepted() const;
    void callNotify(AudioUnitRenderActionFlags flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                    UInt32 frames, AudioBufferList* ioData);
    void pullSidechain(const AudioTimeStamp* timeStamp, UInt32 frames);
    void pointOutputsAtScratch(AudioBufferList* ioData, UInt32 frames);
    // Midi.cpp
    void renderEffectMIDI(const float* const* in, float* const* out, UInt32 channels,
                          UInt32 frames);
    void renderInstrument(float* const* out, UInt32 channels, UInt32 frames);
    void scheduleMIDI(const float* const* in, UInt32 inChannels, float* const* out, UInt32 channels,
                      UInt32 frames);
    void announceAllParameters() const;
    static void announceChangedParameters(void* self);
    void releaseNames();

    AudioComponentInstance instance_;
    AudioComponentDescription description_;
    UInt32 lockParam = kNoParam;
    UInt32 lockedParam = kNoParam;
    std::vector<ParamDef> params;
    std::vector<PresetDef> presetDefs;
    std::vector<AUChannelInfo> channelInfos;
    std::vector<CFStringRef> paramNames;
    std::vector<CFStringRef> paramUnitNames;
    PropertyListeners listeners;
    // Parameters changed by the lock and not yet announced, and the main-thread work that
    // announces them (only with the lock).
    mutable std::vector<std::atomic<bool>> changedParams;
    std::unique_ptr<host::MainThreadSignal> changeSignal;

    std::vector<AUPreset> factoryPresets;
    AUPreset present{-1, nullptr};

    AudioStreamBasicDescription inFormat{};
    AudioStreamBasicDescription outFormat{};
    AudioStreamBasicDescription scFormat{};
    UInt32 maxFrames = 4096;
    std::atomic<bool> bypass{false};
    UInt32 inPlace = 1;
    UInt32 offlineRender = 0;
    Float64 presentationLatency = 0.0;
    HostCallbackInfo hostCallbacks{};
    InputSource sources[2]{}; // main input, side chain
    bool initialized = false;
    bool instrument = false;
    bool midiCapable = false;
    std::atomic<UInt32> renderCount{0};

    AudioBufferList* inputList = nullptr;     // room for 9 buffers, allocated once
    AudioBufferList* sidechainList = nullptr; // room for 9 buffers, allocated once
    std::vector<float> inScratch;
    std::vector<float> outScratch;
    std::vector<float> scScratch;
    const float* scView[kMaxChannels]{};
    UInt32 scCount = 0;

    RenderNotifySlots notifySlots;
    MidiQueue midi;
};

} // namespace zk
