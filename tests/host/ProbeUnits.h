// Small units made for the tests: they record what the framework asks of them.
#pragma once

#include "AudioUnitBase.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace zk::test {

// Parameters: 0 "Gain" 0..6, 1 "Mix" 0..10 with unit name "%", 2 "Switch" 0..1 (value strings),
// 3 "Level" meter -20..3, 4 hidden "Secret" 0..1 omitted from presets, 5 a 60-character name.
inline std::vector<ParamDef> probeParams() {
    // The vector index is the parameter ID the tests use. Reordering entries would break
    // PresetUnit's value lists, its setLock(2, 1) and setMeter(), which all count on these
    // positions. Fields not set here keep ParamDef's defaults.
    std::vector<ParamDef> p(6);
    p[0].name = "Gain";
    p[0].maxValue = 6.0f;
    p[0].defaultValue = 1.0f;
    p[1].name = "Mix";
    p[1].maxValue = 10.0f;
    p[1].unitName = "%";
    p[1].unit = kAudioUnitParameterUnit_CustomUnit;
    p[2].name = "Switch";
    p[2].unit = kAudioUnitParameterUnit_Indexed;
    p[2].valueStrings = {"Off", "On"};
    p[3].name = "Level";
    p[3].minValue = -20.0f;
    p[3].maxValue = 3.0f;
    p[3].defaultValue = -20.0f;
    p[3].unit = kAudioUnitParameterUnit_Decibels;
    p[3].isMeter = true;
    p[4].name = "Secret";
    p[4].hidden = true;
    p[4].omitFromPresets = true;
    p[5].name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567"; // 60 characters
    p[5].minValue = 2.0f;
    p[5].maxValue = 4.0f;
    p[5].defaultValue = 3.0f;
    return p;
}

// One process() call. The pointers are borrowed from the caller and cover the first channel only,
// so use them to compare addresses rather than to read samples later. in0 is null when the call
// had no input.
struct Segment {
    UInt32 frames;
    const float* in0;
    float* out0;
    UInt32 channels;
};

class ProbeUnit : public AudioUnitBase {
public:
    ProbeUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : ProbeUnit(instance, description, {}) {}

    void prepare(double rate, UInt32 frames, UInt32 channels) override {
        ++prepares;
        preparedRate = rate;
        preparedFrames = frames;
        preparedChannels = channels;
        log += "P";
    }
    void reset() override {
        ++resets;
        log += "R";
    }
    void process(const float* const* in, float* const* out, UInt32 channels,
                 UInt32 frames) override {
        // Throws before anything is recorded, so a failed call leaves no segment and no log entry.
        if (throwInProcess) throw std::runtime_error("process");
        segments.push_back(Segment{frames, in != nullptr ? in[0] : nullptr, out[0], channels});
        // Appended piecewise: GCC 12 misreads "p" + std::string as an overlapping copy.
        log += 'p';
        log += std::to_string(frames);
        sidechainSeen = sidechainChannelCount();
        if (sidechainSeen > 0) sidechainFirst = sidechainChannels()[0][0];
        // Each output is twice its input, and an output without a matching input takes input 0.
        // With mono in and stereo out, a sample of 0.25 gives 0.5 on both channels. Without input
        // the result is silence.
        for (UInt32 c = 0; c < channels; ++c)
            for (UInt32 i = 0; i < frames; ++i)
                out[c][i] = (in != nullptr ? in[c < inChannels() ? c : 0][i] : 0.0f) * 2.0f;
        // Sampled inside the call, so it holds the floating-point mode in force during processing,
        // not the one around it.
        mxcsrInProcess = readMxcsr();
    }
    void handleMIDI(const MIDIEvent& e) override {
        midiSeen.push_back(e);
        log += 'm';
        log += std::to_string(e.data1);
    }
    double latencySeconds() const override { return 0.25; }
    double tailTime() const override { return 1.5; }
    // Size 0 marks an ID this unit does not have. The ID and the 4 bytes must agree with
    // customProperty() below.
    UInt32 customPropertySize(AudioUnitPropertyID id) const override {
        return id == kRenderStatusProperty + 7 ? 4 : 0;
    }
    bool customProperty(AudioUnitPropertyID id, void* out) override {
        if (id != kRenderStatusProperty + 7) return false;
        const UInt32 v = 0xC0FFEE;
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    void factoryPresetApplied(size_t index) override { appliedPresets.push_back(index); }
    void restoreExtraState(CFDictionaryRef) override { ++extraRestores; }

    // Stores straight into the value slot of "Level", as a meter is fed by the unit itself.
    void setMeter(float v) { values[3].store(v); }
    // An instrument has no input bus, so its input format is not asked for.
    UInt32 inChannels() const { return isInstrument() ? 0 : inputFormat().mChannelsPerFrame; }
    static unsigned readMxcsr();

    bool throwInProcess = false;
    int prepares = 0, resets = 0, extraRestores = 0;
    double preparedRate = 0.0;
    UInt32 preparedFrames = 0, preparedChannels = 0, sidechainSeen = 0;
    float sidechainFirst = 0.0f;
    unsigned mxcsrInProcess = 0;
    // Trace of the calls in order: "PRp512m60" is a prepare, a reset, a 512-frame process and a
    // MIDI event whose data1 is 60.
    std::string log;
    std::vector<Segment> segments;
    std::vector<MIDIEvent> midiSeen;
    std::vector<size_t> appliedPresets;

protected:
    // Derived units choose presets and channel pairs here; by default mono to mono and stereo to
    // stereo.
    ProbeUnit(AudioComponentInstance instance, const AudioComponentDescription& description,
              std::vector<PresetDef> presets, std::vector<AUChannelInfo> configs = {{1, 1}, {2, 2}})
        : AudioUnitBase(instance, description, probeParams(), std::move(presets),
                        std::move(configs)) {
        // The Cocoa view test compares this exact text, so change both together.
        viewFactory = "TOLVALITE_ViewFactory_20261110094302";
    }
};

// A music effect with a side-chain input.
class SidechainUnit : public ProbeUnit {
public:
    SidechainUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : ProbeUnit(instance, description) {
        hasSidechain = true;
    }
};

// Two factory presets, and the lock: parameter 2 ("Switch") forces parameter 1 ("Mix") to 0.
class PresetUnit : public ProbeUnit {
public:
    // Values are in parameter order. "First" covers only Gain and Mix, while "Second" gives Gain
    // 99, above its maximum of 6.
    PresetUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : ProbeUnit(instance, description,
                    {PresetDef{"First", {2.0f, 5.0f}},
                     PresetDef{"Second", {99.0f, 7.0f, 0.0f, 1.0f, 1.0f, 3.5f}}}) {
        setLock(2, 1);
    }
};

// Channel configurations other than the probe's: any matching count, and mono to stereo.
class AnyCountUnit : public ProbeUnit {
public:
    AnyCountUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : ProbeUnit(instance, description, {}, {{-1, -1}}) {}
};

class MonoToStereoUnit : public ProbeUnit {
public:
    MonoToStereoUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : ProbeUnit(instance, description, {}, {{1, 2}}) {}
};

// The explicit empty list replaces the default pairs, leaving no channel configuration declared.
class NoConfigUnit : public ProbeUnit {
public:
    NoConfigUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : ProbeUnit(instance, description, {}, {}) {}
};

// A unit without an editor.
class NoEditorUnit : public ProbeUnit {
public:
    NoEditorUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : ProbeUnit(instance, description) {
        // Runs after the base constructor has set a name, so null is what remains.
        viewFactory = nullptr;
    }
};

// Throws once ProbeUnit is fully built, so the base parts are destroyed again while the exception
// travels to the creator.
class ThrowingUnit : public ProbeUnit {
public:
    ThrowingUnit(AudioComponentInstance instance, const AudioComponentDescription& description)
        : ProbeUnit(instance, description) {
        throw std::runtime_error("no");
    }
};

} // namespace zk::test
