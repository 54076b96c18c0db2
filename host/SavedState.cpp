// Saved state (the ClassInfo dictionary) and presets.
#include "AudioUnitBase.h"
#include "StateBlob.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace zk {
namespace {

// Short-lived key strings: saving and restoring run on the main thread, where allocating is fine.
// The keys are ASCII literals, so failing to make one means no memory.
class Key {
public:
    explicit Key(const char* text)
        : s(CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8)) {
        if (s == nullptr) throw std::bad_alloc();
    }
    ~Key() { CFRelease(s); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    CFStringRef get() const { return s; }

private:
    CFStringRef s;
};

// One reference to a new dictionary, released unless handed out.
class NewDictionary {
public:
    NewDictionary()
        : d(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks)) {
        if (d == nullptr) throw std::bad_alloc();
    }
    ~NewDictionary() {
        if (d != nullptr) CFRelease(d);
    }
    NewDictionary(const NewDictionary&) = delete;
    NewDictionary& operator=(const NewDictionary&) = delete;
    CFMutableDictionaryRef get() const { return d; }
    CFMutableDictionaryRef release() { return std::exchange(d, nullptr); }

private:
    CFMutableDictionaryRef d;
};

// Sets `key` (taking no reference to `value`'s creation); out of memory it throws.
void set(CFMutableDictionaryRef dict, const char* key, CFTypeRef value) {
    if (value == nullptr) throw std::bad_alloc();
    const Key k(key);
    CFDictionarySetValue(dict, k.get(), value);
    if (!CFDictionaryContainsKey(dict, k.get())) throw std::bad_alloc();
}

void setInt(CFMutableDictionaryRef dict, const char* key, SInt32 value) {
    CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    try {
        set(dict, key, n);
    } catch (...) {
        if (n != nullptr) CFRelease(n);
        throw;
    }
    CFRelease(n);
}

CFTypeRef lookup(CFDictionaryRef dict, const char* key) {
    const Key k(key);
    return CFDictionaryGetValue(dict, k.get());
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

// Out of memory it throws: a state with a key missing is never handed out.
CFMutableDictionaryRef AudioUnitBase::copyClassInfo() {
    NewDictionary dict;
    setInt(dict.get(), "version", 0);
    setInt(dict.get(), "type", static_cast<SInt32>(description_.componentType));
    setInt(dict.get(), "subtype", static_cast<SInt32>(description_.componentSubType));
    setInt(dict.get(), "manufacturer", static_cast<SInt32>(description_.componentManufacturer));

    std::vector<uint8_t> bytes = blob::begin(params.size());
    for (UInt32 id = 0; id < params.size(); ++id)
        if (!params[id].isMeter)
            blob::appendPair(bytes, id, values[id].load(std::memory_order_relaxed));
    CFDataRef data =
        CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()));
    try {
        set(dict.get(), "data", data);
    } catch (...) {
        if (data != nullptr) CFRelease(data);
        throw;
    }
    CFRelease(data);
    if (present.presetName != nullptr) set(dict.get(), "name", present.presetName);
    saveExtraState(dict.get());
    return dict.release();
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
