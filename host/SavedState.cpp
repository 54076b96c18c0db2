// Saved state (the ClassInfo dictionary) and presets.
#include "AudioUnitBase.h"
#include "StateBlob.h"

#include <algorithm>
#include <cmath>

namespace zk {
namespace {

// Short-lived key strings: saving and restoring run on the main thread, where allocating is fine.
class Key {
public:
    explicit Key(const char* text)
        : s(CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8)) {}
    ~Key() {
        if (s != nullptr) CFRelease(s);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    CFStringRef get() const { return s; }

private:
    CFStringRef s;
};

void setInt(CFMutableDictionaryRef dict, const char* key, SInt32 value) {
    const Key k(key);
    CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    if (k.get() != nullptr && n != nullptr) CFDictionarySetValue(dict, k.get(), n);
    if (n != nullptr) CFRelease(n);
}

CFTypeRef lookup(CFDictionaryRef dict, const char* key) {
    const Key k(key);
    return k.get() != nullptr ? CFDictionaryGetValue(dict, k.get()) : nullptr;
}

bool isType(CFTypeRef obj, CFTypeID type) {
    return obj != nullptr && CFGetTypeID(obj) == type;
}

// Present, a number, exactly representable as a signed 32-bit value, and equal to `expected`.
bool hasInt(CFDictionaryRef dict, const char* key, SInt32 expected) {
    CFTypeRef obj = lookup(dict, key);
    if (!isType(obj, CFNumberGetTypeID())) return false;
    SInt32 v = 0;
    return CFNumberGetValue(static_cast<CFNumberRef>(obj), kCFNumberSInt32Type, &v) &&
           v == expected;
}

float clampTo(const ParamDef& def, float v) {
    return std::min(std::max(v, def.minValue), def.maxValue);
}

} // namespace

CFMutableDictionaryRef AudioUnitBase::copyClassInfo() {
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (dict == nullptr) return nullptr;
    setInt(dict, "version", 0);
    setInt(dict, "type", static_cast<SInt32>(description_.componentType));
    setInt(dict, "subtype", static_cast<SInt32>(description_.componentSubType));
    setInt(dict, "manufacturer", static_cast<SInt32>(description_.componentManufacturer));

    std::vector<uint8_t> bytes = blob::begin(params.size());
    for (UInt32 id = 0; id < params.size(); ++id)
        if (!params[id].isMeter)
            blob::appendPair(bytes, id, values[id].load(std::memory_order_relaxed));
    CFDataRef data =
        CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()));
    if (data != nullptr) {
        const Key k("data");
        if (k.get() != nullptr) CFDictionarySetValue(dict, k.get(), data);
        CFRelease(data);
    }
    if (present.presetName != nullptr) {
        const Key k("name");
        if (k.get() != nullptr) CFDictionarySetValue(dict, k.get(), present.presetName);
    }
    saveExtraState(dict);
    return dict;
}

OSStatus AudioUnitBase::restoreClassInfo(CFPropertyListRef plist) {
    if (!isType(plist, CFDictionaryGetTypeID())) return kAudioUnitErr_InvalidPropertyValue;
    const auto dict = static_cast<CFDictionaryRef>(plist);
    if (!hasInt(dict, "version", 0) ||
        !hasInt(dict, "type", static_cast<SInt32>(description_.componentType)) ||
        !hasInt(dict, "subtype", static_cast<SInt32>(description_.componentSubType)) ||
        !hasInt(dict, "manufacturer", static_cast<SInt32>(description_.componentManufacturer)))
        return kAudioUnitErr_InvalidPropertyValue;

    // A missing or damaged blob is skipped whole; bad pairs one by one. Neither is an error.
    CFTypeRef data = lookup(dict, "data");
    if (isType(data, CFDataGetTypeID())) {
        const auto d = static_cast<CFDataRef>(data);
        const UInt8* bytes = CFDataGetBytePtr(d);
        const CFIndex length = CFDataGetLength(d);
        if (length > 0 && blob::isUsable(bytes, static_cast<size_t>(length))) {
            blob::forEachPair(bytes, static_cast<size_t>(length), [&](uint32_t id, float v) {
                if (!isValidParam(id) || params[id].isMeter || !std::isfinite(v)) return;
                values[id].exchange(clampTo(params[id], v), std::memory_order_seq_cst);
            });
        }
    }

    restoreExtraState(dict);
    enforceLock();
    CFTypeRef name = lookup(dict, "name");
    if (isType(name, CFStringGetTypeID()))
        setPresentPreset(AUPreset{-1, static_cast<CFStringRef>(name)});
    announceAllParameters();
    notify(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
    return noErr;
}

void AudioUnitBase::applyPreset(size_t index) {
    const PresetDef& preset = presetDefs[index];
    for (size_t i = 0; i < preset.values.size() && i < params.size(); ++i) {
        const ParamDef& def = params[i];
        if (def.isMeter || def.omitFromPresets) continue;
        values[i].exchange(clampTo(def, preset.values[i]), std::memory_order_seq_cst);
    }
    enforceLock();
    announceAllParameters();
}

void AudioUnitBase::setPresentPreset(const AUPreset& preset) {
    if (preset.presetName != nullptr) CFRetain(preset.presetName);
    if (present.presetName != nullptr) CFRelease(present.presetName);
    present = preset;
}

OSStatus AudioUnitBase::writePresentPreset(const AUPreset& preset) {
    if (preset.presetNumber < 0) {
        // A user preset only renames; anything but a string would poison every later save.
        if (!isType(preset.presetName, CFStringGetTypeID()))
            return kAudioUnitErr_InvalidPropertyValue;
        setPresentPreset(preset);
    } else {
        const auto number = static_cast<size_t>(preset.presetNumber);
        if (number >= factoryPresets.size()) return kAudioUnitErr_InvalidPropertyValue;
        applyPreset(number);
        setPresentPreset(factoryPresets[number]);
        factoryPresetApplied(number);
    }
    notify(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
    return noErr;
}

} // namespace zk
