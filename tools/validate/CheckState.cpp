// Saved state: the ClassInfo dictionary's keys and blob, a round trip into a second instance,
// and the refusal of a state from another version.
#include "validate/Checks.h"
#include "validate/Contract.h"
#include "validate/Harness.h"

#include <cstring>
#include <vector>

namespace zk::validate {
namespace {

CFStringRef key(const char* text) {
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

const void* lookup(CFDictionaryRef dict, const char* name) {
    CFStringRef k = key(name);
    const void* value = CFDictionaryGetValue(dict, k);
    CFRelease(k);
    return value;
}

CFDictionaryRef save(AudioUnit unit, OSStatus& status) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    status = AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                  &state, &size);
    if (status != noErr) return nullptr;
    if (CFGetTypeID(state) != CFDictionaryGetTypeID()) {
        CFRelease(state);
        return nullptr;
    }
    return static_cast<CFDictionaryRef>(state);
}

OSStatus restore(AudioUnit unit, CFPropertyListRef state) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                &state, sizeof state);
}

std::string numberText(const void* value) {
    if (!value || CFGetTypeID(value) != CFNumberGetTypeID()) return "<not a number>";
    SInt32 v = 0;
    if (!CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &v))
        return "<not a 32-bit integer>";
    return hex(static_cast<UInt32>(v));
}

// The blob as "ID=value" pairs after the magic, or why it cannot be read.
std::string blobText(const void* value) {
    if (!value || CFGetTypeID(value) != CFDataGetTypeID()) return "<no data>";
    const auto* data = static_cast<CFDataRef>(value);
    const CFIndex length = CFDataGetLength(data);
    const UInt8* bytes = CFDataGetBytePtr(data);
    if (length < 4) return "<" + std::to_string(length) + " bytes>";
    std::string text =
        std::to_string(length) + " bytes, " + std::string(reinterpret_cast<const char*>(bytes), 4);
    for (CFIndex at = 4; at + 8 <= length; at += 8) {
        const UInt32 id = UInt32(bytes[at]) << 24 | UInt32(bytes[at + 1]) << 16 |
                          UInt32(bytes[at + 2]) << 8 | bytes[at + 3];
        const UInt32 bits = UInt32(bytes[at + 4]) << 24 | UInt32(bytes[at + 5]) << 16 |
                            UInt32(bytes[at + 6]) << 8 | bytes[at + 7];
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        text += " " + std::to_string(id) + "=" + number(v);
    }
    return text;
}

std::string nameText(const void* value) {
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return "<no name>";
    char text[256];
    return CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text,
                              kCFStringEncodingUTF8)
               ? std::string("\"") + text + "\""
               : "<unreadable>";
}

void checkContents(Report& r, CFDictionaryRef state, const AudioComponentDescription& d,
                   const char* blobExpected, const char* when) {
    std::string missing;
    for (const char* k : kStateKeys)
        if (!lookup(state, k)) missing += std::string(missing.empty() ? "" : " ") + k;
    r.check(std::string("saved state has every key (") + when + ")", missing.empty(),
            "version type subtype manufacturer data name",
            missing.empty() ? "all" : "missing " + missing);
    const std::string words =
        numberText(lookup(state, "version")) + " " + numberText(lookup(state, "type")) + " " +
        numberText(lookup(state, "subtype")) + " " + numberText(lookup(state, "manufacturer"));
    const std::string wantWords = hex(0) + " " + hex(d.componentType) + " " +
                                  hex(d.componentSubType) + " " + hex(d.componentManufacturer);
    r.check(std::string("saved state version 0 and the component's description (") + when + ")",
            words == wantWords, wantWords, words);
    const std::string blob = blobText(lookup(state, "data"));
    r.check(std::string("saved state data: 36 bytes, \"ZKWp\", the four knobs (") + when + ")",
            blob == blobExpected, blobExpected, blob);
    const std::string name = nameText(lookup(state, "name"));
    r.check(std::string("saved state name (") + when + ")", name == "\"Untitled\"", "\"Untitled\"",
            name);
}

} // namespace

void checkState(Context& ctx) {
    Report& r = ctx.report;
    const AudioComponentDescription& d = *ZKBundleGetDescription(ctx.bundle);
    Unit first(ctx.bundle), second(ctx.bundle);
    if (!first || !second)
        return r.fail("state: open two instances", "0", statusText(first.openStatus()));
    first.prepare(48000, 2);

    OSStatus s = noErr;
    CFDictionaryRef fresh = save(first.get(), s);
    if (!r.check("read the saved state (ClassInfo) as a dictionary", fresh != nullptr,
                 "0 (noErr) and a dictionary", statusText(s)))
        return;
    checkContents(r, fresh, d, "36 bytes, ZKWp 0=0 1=0 2=0 3=0", "fresh instance");
    CFRelease(fresh);

    const float knobs[4] = {3.0f, 1.5f, 2.0f, 4.0f};
    for (UInt32 id = 0; id < 4; ++id)
        AudioUnitSetParameter(first.get(), id, kAudioUnitScope_Global, 0, knobs[id], 0);
    CFDictionaryRef saved = save(first.get(), s);
    if (!saved)
        return r.fail("read the saved state after setting the knobs", "a dictionary",
                      statusText(s));
    checkContents(r, saved, d, "36 bytes, ZKWp 0=3 1=1.5 2=2 3=4", "knobs set");

    r.status("restore the saved state into a second instance", noErr, restore(second.get(), saved));
    std::string got;
    for (UInt32 id = 0; id < 4; ++id) {
        float v = -1;
        second.getParameter(id, v);
        got += (id ? " " : "") + number(v);
    }
    r.check("the second instance has the knob values", got == "3 1.5 2 4", "3 1.5 2 4", got);
    CFDictionaryRef again = save(second.get(), s);
    r.check("saving the second instance gives an identical state", again && CFEqual(again, saved),
            "equal dictionaries", again ? "different dictionaries" : statusText(s));
    if (again) CFRelease(again);

    // A state from another version is refused and changes nothing.
    CFMutableDictionaryRef other = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const CFIndex n = CFDictionaryGetCount(saved);
    std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    CFDictionaryGetKeysAndValues(saved, keys.data(), values.data());
    for (CFIndex k = 0; k < n; ++k)
        CFDictionarySetValue(other, keys[k], values[k]);
    const SInt32 one = 1;
    CFNumberRef version = CFNumberCreate(nullptr, kCFNumberSInt32Type, &one);
    CFStringRef versionKey = key("version");
    CFDictionarySetValue(other, versionKey, version);
    AudioUnitSetParameter(second.get(), 0, kAudioUnitScope_Global, 0, 5.0f, 0);
    const OSStatus refused = restore(second.get(), other);
    float bass = -1;
    second.getParameter(0, bass);
    r.check("a state with version 1 is refused and changes nothing",
            refused == kAudioUnitErr_InvalidPropertyValue && bass == 5.0f, "-10851, BASS stays 5",
            statusText(refused) + ", BASS " + number(bass));
    CFStringRef notADictionary = key("state");
    r.status("a state that is not a dictionary is refused", kAudioUnitErr_InvalidPropertyValue,
             restore(second.get(), notADictionary));
    for (CFTypeRef o : {CFTypeRef(other), CFTypeRef(version), CFTypeRef(versionKey),
                        CFTypeRef(notADictionary), CFTypeRef(saved)})
        CFRelease(o);
}

void checkLifecycle(Context& ctx) {
    Report& r = ctx.report;
    Unit unit(ctx.bundle);
    if (!r.status("prepare stereo 44100 Hz for the lifecycle", noErr, unit.prepare(44100, 2)))
        return;
    Renderer renderer(unit.get(), 2, kDefaultMaxFrames, 44100);
    renderer.attachInput();
    renderer.setSignal(Signal::Sine, 0.5f);
    renderer.render(512);
    r.status("reset an initialised instance", noErr,
             AudioUnitReset(unit.get(), kAudioUnitScope_Global, 0));
    r.status("render after reset", noErr, renderer.render(512));
    Float64 latency = -1;
    UInt32 size = sizeof latency;
    const OSStatus s = AudioUnitGetProperty(unit.get(), kAudioUnitProperty_Latency,
                                            kAudioUnitScope_Global, 0, &latency, &size);
    r.check("latency after Initialize at 44100 Hz is readable and not negative (" +
                number(latency * 44100.0) + " samples)",
            s == noErr && latency >= 0, "0 (noErr), >= 0", statusText(s) + ", " + number(latency));
    r.status("Uninitialize", noErr, AudioUnitUninitialize(unit.get()));
    r.status("render after Uninitialize is refused", kAudioUnitErr_Uninitialized,
             renderer.render(64));
    r.status("Initialize again", noErr, AudioUnitInitialize(unit.get()));
    r.status("render after initialising again", noErr, renderer.render(64));
}

} // namespace zk::validate
