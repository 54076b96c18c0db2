// Restores property lists built from the fuzz bytes (nested containers, numbers, data and
// strings under the real keys, and a raw parameter blob) into a TolvaLite instance, and checks
// that a refused state changes nothing and an accepted one leaves every value in range.
#include "FuzzInput.h"
#include "TolvaLite.h"
#include "adapter/Dispatch.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using zk::fuzz::Input;
using Dispatch = zk::Dispatch<TolvaLite>;

// Turns one fuzz input into a property list, pushes it through the ClassInfo property of a fresh
// unit and aborts when the outcome breaks a rule. The make functions draw from one shared Input,
// so the order of draws decides what gets built. Each returns a reference its caller must release,
// or null where a string could not be created. The entry point snapshots the values, restores,
// compares, then loads the saved result into a second unit.
const AudioComponentDescription kDescription{kAudioUnitType_Effect, 0x74766c74 /* tvlt */,
                                             0x5a6c766b /* Zlvk */, 0, 0};
// Order matters: makeDict pairs the first four with its header values and treats index 4 as the
// blob's key.
const char* const kKeys[] = {"version", "type", "subtype", "manufacturer", "data", "name"};

// Aborting makes the fuzzer record a crash, and unlike assert it still works with NDEBUG defined.
void check(bool ok) {
    if (!ok) std::abort();
}

// Returns null when the bytes are not valid UTF-8, such as a lone 0x81, so callers must test the
// result.
CFStringRef makeString(Input& in) {
    char text[24] = {};
    // At most 23, which leaves the last zero in place as the terminator.
    const size_t n = in.below(sizeof text);
    for (size_t i = 0; i < n; ++i)
        text[i] = char(in.byte() | 1); // no embedded zero
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

CFNumberRef makeNumber(Input& in) {
    switch (in.below(6)) {
    case 0: {
        const SInt32 picks[] = {0,
                                1,
                                -1,
                                SInt32(kDescription.componentType),
                                SInt32(kDescription.componentSubType),
                                SInt32(kDescription.componentManufacturer)};
        // Favours the values a header check compares against, which random 32-bit draws would
        // hardly ever hit.
        const SInt32 v = picks[in.below(6)];
        return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    }
    case 1: {
        const SInt32 v = in.value<SInt32>();
        return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    }
    case 2: {
        const SInt64 v = in.value<SInt64>();
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
    }
    case 3: {
        const double v = in.value<double>();
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
    }
    case 4: {
        const float v = in.value<float>();
        return CFNumberCreate(nullptr, kCFNumberFloat32Type, &v);
    }
    default: {
        const SInt8 v = in.value<SInt8>();
        return CFNumberCreate(nullptr, kCFNumberSInt8Type, &v);
    }
    }
}

// A parameter blob: usually the real magic and whole pairs, sometimes anything at all.
CFDataRef makeBlob(Input& in) {
    std::vector<UInt8> bytes;
    if (in.chance(4)) {
        // From 0 to 63 bytes, so the blob can be empty or shorter than the magic.
        bytes.resize(in.below(64));
        for (auto& b : bytes)
            b = in.byte();
    } else {
        bytes = {0x5A, 0x4B, 0x57, 0x70};
        const uint32_t pairs = in.below(8);
        for (uint32_t i = 0; i < pairs; ++i) {
            // Mixes small IDs from 0 to 5 with arbitrary ones; the same ID may turn up twice.
            const uint32_t id = in.chance(3) ? in.value<uint32_t>() : in.below(6);
            const uint32_t bits = in.value<uint32_t>();
            // Most significant byte first: ID 5 is written as 00 00 00 05.
            for (int s = 24; s >= 0; s -= 8)
                bytes.push_back(UInt8(id >> s));
            for (int s = 24; s >= 0; s -= 8)
                bytes.push_back(UInt8(bits >> s));
        }
        // Seven at most, one short of another eight-byte pair, so the tail never forms a whole
        // pair.
        bytes.resize(bytes.size() + in.below(8), 0xEE); // trailing bytes
    }
    return CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
}

CFTypeRef makeValue(Input& in, int depth);

CFMutableDictionaryRef makeDict(Input& in, int depth, bool realHeader) {
    // These callbacks retain what is stored and compare keys by content, so a newly created "data"
    // string replaces an earlier entry of that name.
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    if (realHeader) {
        const SInt32 header[] = {0, SInt32(kDescription.componentType),
                                 SInt32(kDescription.componentSubType),
                                 SInt32(kDescription.componentManufacturer)};
        for (int i = 0; i < 4; ++i) {
            CFStringRef k = CFStringCreateWithCString(nullptr, kKeys[i], kCFStringEncodingUTF8);
            CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &header[i]);
            CFDictionarySetValue(d, k, n);
            CFRelease(k);
            CFRelease(n);
        }
    }
    const uint32_t entries = in.below(8);
    // Random entries come after the header and may overwrite it, so even a real header can end up
    // with a wrong type or value.
    for (uint32_t i = 0; i < entries && !in.empty(); ++i) {
        const uint32_t pick = in.below(8);
        CFStringRef key =
            pick < 6 ? CFStringCreateWithCString(nullptr, kKeys[pick], kCFStringEncodingUTF8)
                     : makeString(in);
        // Gives "data" an extra chance of a blob, so that the blob parser is reached more often
        // than by makeValue alone.
        CFTypeRef value = pick == 4 && in.chance(2) ? makeBlob(in) : makeValue(in, depth + 1);
        // The retain callbacks cannot take null, so a failed key or value drops the entry.
        if (key != nullptr && value != nullptr) CFDictionarySetValue(d, key, value);
        if (key != nullptr) CFRelease(key);
        if (value != nullptr) CFRelease(value);
    }
    return d;
}

CFTypeRef makeValue(Input& in, int depth) {
    // Kinds 4 to 6 are containers. From depth 4 only the leaf kinds 0 to 3 remain, which ends the
    // recursion even if the input never runs dry.
    const uint32_t kind = in.below(depth >= 4 ? 4 : 7);
    switch (kind) {
    case 0:
        return makeNumber(in);
    case 1:
        return makeString(in);
    case 2:
        return makeBlob(in);
    case 3:
        // The constants are shared, so the retain balances the release that callers do on any
        // value.
        return CFRetain(in.chance(2) ? kCFBooleanTrue : kCFBooleanFalse);
    case 4:
        return makeDict(in, depth, in.chance(2));
    default: {
        CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        const uint32_t n = in.below(4);
        for (uint32_t i = 0; i < n; ++i) {
            CFTypeRef v = makeValue(in, depth + 1);
            if (v != nullptr) {
                CFArrayAppendValue(a, v);
                CFRelease(v);
            }
        }
        return a;
    }
    }
}

// Owns one open plug-in from construction to Close. The instance handle is just this object's
// address, and nothing here casts it back.
struct Unit {
    AudioComponentPlugInInterface* plugin = Dispatch::Factory(&kDescription);
    Unit() { check(plugin->Open(plugin, reinterpret_cast<AudioComponentInstance>(this)) == noErr); }
    ~Unit() { plugin->Close(plugin); }
    TolvaLite& unit() { return *Dispatch::instanceOf(plugin); }
    OSStatus restore(CFPropertyListRef plist) {
        // The property's data is the reference itself, hence the pointer's address and size; the
        // caller still releases its own reference.
        return Dispatch::SetProperty(plugin, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global,
                                     0, &plist, sizeof plist);
    }
    // The caller owns the returned state and must release it.
    CFPropertyListRef save() {
        CFPropertyListRef plist = nullptr;
        UInt32 size = sizeof plist;
        check(Dispatch::GetProperty(plugin, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                    &plist, &size) == noErr);
        return plist;
    }
};

std::vector<float> values(TolvaLite& u) {
    std::vector<float> v;
    for (UInt32 id = 0; id < u.parameterCount(); ++id)
        v.push_back(u.parameterValue(id));
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    CFTypeRef plist = nullptr;
    switch (in.below(4)) {
    case 0: { // the raw rest of the input as the blob of an otherwise valid state
        CFMutableDictionaryRef d = makeDict(in, 0, true);
        CFDataRef blob = CFDataCreate(nullptr, in.cursor(), CFIndex(in.remaining()));
        CFStringRef k = CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8);
        // Replaces any "data" entry makeDict added, so the raw bytes always win.
        CFDictionarySetValue(d, k, blob);
        CFRelease(k);
        CFRelease(blob);
        plist = d;
        break;
    }
    case 1:
        plist = makeDict(in, 0, true);
        break;
    case 2:
        plist = makeDict(in, 0, false);
        break;
    default:
        // The root may be a number, string or array here, or null if makeString failed, so refusal
        // of non-dictionaries is covered too.
        plist = makeValue(in, 0);
        break;
    }

    Unit a;
    TolvaLite& u = a.unit();
    // Moves a parameter before the snapshot, so a refused restore that falls back to different
    // values is noticed. The snapshot reads the stored value, so clamping does not matter.
    u.setParameter(1, kAudioUnitScope_Global, 0, 2.0f, 0);
    const std::vector<float> before = values(u);
    CFStringRef nameBefore = u.presentPreset().presetName;
    // Keeps the old name alive; otherwise a new string could reuse its address and pass the
    // pointer comparison below.
    CFRetain(nameBefore);

    const OSStatus status = a.restore(plist);
    check(status == noErr || status == kAudioUnitErr_InvalidPropertyValue);
    const std::vector<float> after = values(u);
    if (status != noErr) {
        check(after == before);
        check(u.presentPreset().presetName == nameBefore);
    }
    // Runs for refused states as well; a NaN or infinity taken from the blob fails here.
    for (UInt32 id = 0; id < u.parameterCount(); ++id) {
        const zk::ParamDef& def = u.paramDef(id);
        check(std::isfinite(after[id]) && after[id] >= def.minValue && after[id] <= def.maxValue);
    }
    // Meters belong to the audio side and nothing has rendered, so even an accepted state must
    // leave this one alone.
    check(after[TolvaLite::kTubeMeter] == before[TolvaLite::kTubeMeter]);
    // A state can carry a number or array under "name"; the preset name must still be a string.
    check(CFGetTypeID(u.presentPreset().presetName) == CFStringGetTypeID());

    // Whatever was accepted saves and restores to the same values.
    CFPropertyListRef saved = a.save();
    // A second unit starts without the first one's changes, so matching values must come from the
    // saved state.
    Unit b;
    check(b.restore(saved) == noErr);
    check(values(b.unit()) == after);
    CFRelease(saved);
    CFRelease(nameBefore);
    if (plist != nullptr) CFRelease(plist);
    return 0;
}
