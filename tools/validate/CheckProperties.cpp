// Properties a host reads before it renders: channel configurations, latency, tail, element
// counts, maximum frames, presets, the render status and the editor's location.
#include "validate/Checks.h"
#include "validate/Contract.h"
#include "validate/Harness.h"
#include "zkplatform/AudioUnitView.h"

#include <cmath>
#include <filesystem>

namespace zk::validate {
namespace {

// Reads properties from an instance that is opened but not prepared, and compares the answers with
// fixed expectations. The helper passes in the size of the output variable and hands back the size
// the unit reports, so a check can judge the byte count as well as the value. Objects that the
// unit hands out are tested for their type before they are released. The last step goes beyond
// reading: it compares the editor's bundle path with the one under test and opens the view without
// a window.
template <typename T>
OSStatus read(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, T& out, UInt32& size,
              AudioUnitElement element = 0) {
    size = sizeof out;
    return AudioUnitGetProperty(unit, id, scope, element, &out, &size);
}

void checkChannels(Report& r, AudioUnit unit) {
    // There is room for four pairs although two are expected, so extra ones appear in the text and
    // fail the check. A pair is two 16-bit counts, 4 bytes, so a size of 8 yields two pairs.
    AUChannelInfo configs[4] = {};
    UInt32 size = 0;
    const OSStatus s =
        read(unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, configs, size);
    std::string got = statusText(s) + ":";
    for (UInt32 k = 0; s == noErr && k < size / sizeof(AUChannelInfo) && k < 4; ++k)
        got += " {" + std::to_string(configs[k].inChannels) + "," +
               std::to_string(configs[k].outChannels) + "}";
    const std::string expected = "0 (noErr): {1,1} {2,2}";
    r.check("supported channel configurations", got == expected, expected, got);
}

void checkTiming(Report& r, AudioUnit unit) {
    // No valid latency is negative, so -1 shows that nothing was written.
    Float64 latency = -1;
    UInt32 size = 0;
    OSStatus s = read(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, latency, size);
    // The property is in seconds: 247 / 48000 is about 0.0051458 s, and multiplying by 48000 gives
    // samples again. The tolerance of a millionth of a sample absorbs rounding. The 48 kHz value
    // is expected although the unit's format starts at 44100 Hz, where 228 samples would give
    // about 0.0051701 s.
    r.check("latency before Initialize is 247 samples at 48 kHz",
            s == noErr && size == 8 && std::fabs(latency * 48000.0 - 247) < 1e-6,
            "0 (noErr), 8 bytes, 247 / 48000 s",
            statusText(s) + ", " + std::to_string(size) + " bytes, " + number(latency * 48000.0) +
                " / 48000 s");
    // The expected tail is 0, so the variable must start at something else for an unwritten result
    // to fail.
    Float64 tail = -1;
    s = read(unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, tail, size);
    r.check("tail time is 0", s == noErr && size == 8 && tail == 0, "0 (noErr), 8 bytes, 0",
            statusText(s) + ", " + std::to_string(size) + " bytes, " + number(tail));
}

void checkElements(Report& r, AudioUnit unit) {
    std::string got;
    for (AudioUnitScope scope :
         {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        // 99 cannot be mistaken for the expected count of 1 if the call succeeds without writing.
        UInt32 count = 99, size = 0;
        const OSStatus s = read(unit, kAudioUnitProperty_ElementCount, scope, count, size);
        got += (got.empty() ? "" : " ") +
               (s == noErr ? std::to_string(count) : "error " + std::to_string(s));
    }
    r.check("element counts (global, input, output)", got == "1 1 1", "1 1 1", got);
    UInt32 frames = 0, size = 0;
    const OSStatus s =
        read(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, frames, size);
    r.check("maximum frames per slice starts at 4096", s == noErr && frames == kDefaultMaxFrames,
            "0 (noErr), 4096", statusText(s) + ", " + std::to_string(frames));
}

void checkPresets(Report& r, AudioUnit unit) {
    CFArrayRef presets = nullptr;
    UInt32 size = 0;
    const OSStatus s =
        read(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, presets, size);
    // An array that comes back against expectation is the caller's to release. Its type is
    // confirmed first, since releasing something that is not an object would crash.
    if (s == noErr && isObjectOfType(presets, CFArrayGetTypeID())) CFRelease(presets);
    r.status("there are no factory presets", kAudioUnitErr_InvalidProperty, s);
    AUPreset present{};
    const OSStatus p =
        read(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, present, size);
    // The name is copied into the text here because the object is released just below. After a
    // failed call the name is not looked at.
    const std::string got = statusText(p) + ", " + std::to_string(present.presetNumber) + " " +
                            (p == noErr ? stringText(present.presetName) : "<none>");
    // The name is the caller's to release, when it is a string object at all.
    if (p == noErr && isObjectOfType(present.presetName, CFStringGetTypeID()))
        CFRelease(present.presetName);
    const std::string expected = "0 (noErr), -1 \"Untitled\"";
    r.check("the present preset starts as -1 \"Untitled\"", got == expected, expected, got);
}

void checkStatusAndUnknown(Report& r, Unit& unit) {
    // Both expected values are 0, so the variables start at 99 to tell a real answer from an
    // untouched one. The count is 0 only because nothing has been rendered on this instance.
    UInt32 count = 99, bypass = 99;
    const OSStatus s = unit.renderStatus(count, bypass);
    r.check("render status property 64000 of a fresh instance",
            s == noErr && count == 0 && bypass == 0, "0 (noErr), 0 blocks, not bypassed",
            statusText(s) + ", " + std::to_string(count) + " blocks, bypass " +
                std::to_string(bypass));
    UInt32 size = 0;
    r.status("an unknown property (5) is refused", kAudioUnitErr_InvalidProperty,
             AudioUnitGetPropertyInfo(unit.get(), 5, kAudioUnitScope_Global, 0, &size, nullptr));
    Float64 value = 0;
    // A Float64 needs 8 bytes. Claiming 4 means the unit has to refuse instead of writing past the
    // space it was offered.
    size = 4;
    r.status("a reader's buffer smaller than the property is refused",
             kAudioUnitErr_InvalidPropertyValue,
             AudioUnitGetProperty(unit.get(), kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                  &value, &size));
}

void checkEditorLocation(Report& r, AudioUnit unit, const std::string& bundlePath) {
    AudioUnitCocoaViewInfo info{};
    UInt32 size = 0;
    const OSStatus s = read(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, info, size);
    std::string where = "<none>", cls = "<none>";
    if (s == noErr) {
        // Both are held as plain object references, because their real types are tested before any
        // cast or release.
        CFTypeRef location = info.mCocoaAUViewBundleLocation;
        CFTypeRef className = info.mCocoaAUViewClass[0];
        // Two objects are released on this path: the path string, which the Copy function created
        // for the caller, and the URL itself. The text has to be read out before the string goes.
        if (isObjectOfType(location, CFURLGetTypeID())) {
            if (CFStringRef path = CFURLCopyFileSystemPath(static_cast<CFURLRef>(location),
                                                           kCFURLPOSIXPathStyle)) {
                readString(path, where);
                CFRelease(path);
            }
            CFRelease(location);
        } else if (location != nullptr) {
            where = "<not a URL object>";
        }
        // Only a name that could be read as a string is released. Otherwise stringText supplies a
        // text for the report, which then fails the class comparison.
        if (readString(className, cls))
            CFRelease(className);
        else
            cls = stringText(className);
    }
    std::error_code ec1, ec2;
    const auto want = std::filesystem::weakly_canonical(bundlePath, ec1);
    const auto got = std::filesystem::weakly_canonical(where, ec2);
    const bool same = s == noErr && !ec1 && !ec2 && want == got;
    r.check("the editor property names the bundle folder", same, want.string(),
            statusText(s) + ", " + where);
    r.check("the editor property names the view factory class", cls == kViewFactoryClass,
            kViewFactoryClass, cls);
    // The name must resolve in the bundle to a factory that makes a view (no window needed).
    ZKAudioUnitEditor editor{};
    const OSStatus opened = ZKAudioUnitEditorOpen(unit, kZKEditorNoWindow, nullptr, &editor);
    r.check("the view factory opens a view", opened == noErr, "0 (noErr)",
            statusText(opened) + " (" + ZKAudioUnitEditorLastError() + ")");
    ZKAudioUnitEditorClose(&editor);
}

} // namespace

// One instance serves all the steps. None of them may render before checkStatusAndUnknown, which
// expects a block count of 0.
void checkProperties(Context& ctx) {
    Unit unit(ctx.bundle);
    if (!unit)
        return ctx.report.fail("properties: open an instance", "0", statusText(unit.openStatus()));
    checkChannels(ctx.report, unit.get());
    checkTiming(ctx.report, unit.get());
    checkElements(ctx.report, unit.get());
    checkPresets(ctx.report, unit.get());
    checkStatusAndUnknown(ctx.report, unit);
    checkEditorLocation(ctx.report, unit.get(), ctx.bundlePath);
}

} // namespace zk::validate
