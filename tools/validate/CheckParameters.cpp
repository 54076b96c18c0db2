// Parameters: the list, each description, value strings, defaults, and what writes do.
#include "validate/Checks.h"
#include "validate/Contract.h"
#include "validate/Harness.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zk::validate {
namespace {

// `cfName` as stringText gives it: quoted, or why there is none.
std::string describe(const char* name, const std::string& cfName, UInt32 unit, float lo, float hi,
                     float def, UInt32 flags) {
    return std::string("name=\"") + name + "\" cfName=" + cfName + " unit=" + std::to_string(unit) +
           " range=" + number(lo) + ".." + number(hi) + " default=" + number(def) +
           " flags=" + hex(flags);
}

// Asks for the list in two steps, its size and then its IDs, and finally checks that the input
// scope has no parameters at all.
void checkList(Report& r, AudioUnit unit) {
    UInt32 size = 0;
    // Starts as writable, so a call that leaves it untouched fails the read-only check.
    Boolean writable = 1;
    OSStatus s = AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList,
                                          kAudioUnitScope_Global, 0, &size, &writable);
    // Each ID takes 4 bytes, so five parameters give 20.
    r.check("parameter list size (global scope)",
            s == noErr && size == 4 * kParameterCount && !writable, "0, 20 bytes, read-only",
            statusText(s) + ", " + std::to_string(size) + " bytes" +
                (writable ? ", writable" : ""));
    // There is room for eight IDs, three more than expected, so that a list that is too long shows
    // up in the text. The loop also stops at eight, which keeps it inside the array whatever size
    // the unit reports. A size of 20 yields five IDs.
    UInt32 ids[8] = {};
    size = sizeof ids;
    s = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids,
                             &size);
    std::string got = statusText(s) + ":";
    for (UInt32 k = 0; k < size / 4 && k < 8; ++k)
        got += " " + std::to_string(ids[k]);
    r.check("parameter list holds IDs 0..4", got == "0 (noErr): 0 1 2 3 4", "0 (noErr): 0 1 2 3 4",
            got);
    size = 0;
    s = AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Input, 0,
                                 &size, nullptr);
    r.check("parameter list is empty for the input scope", s == noErr && size == 0, "0, 0 bytes",
            statusText(s) + ", " + std::to_string(size) + " bytes");
}

// Turns both the table entry and the unit's answer into text through describe, so one comparison
// covers every field and a failure prints them side by side. The element argument carries the
// parameter ID, as this property requires.
void checkInfo(Report& r, AudioUnit unit) {
    for (UInt32 id = 0; id < kParameterCount; ++id) {
        const auto& want = kParameters[id];
        AudioUnitParameterInfo info{};
        UInt32 size = sizeof info;
        const OSStatus s = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo,
                                                kAudioUnitScope_Global, id, &info, &size);
        const std::string expected =
            describe(want.name, std::string("\"") + want.name + "\"", want.unit, want.minValue,
                     want.maxValue, want.defaultValue, want.flags);
        std::string got = statusText(s);
        // The fields are described only when a whole structure came back. Otherwise the text stays
        // a bare status, which cannot equal the expected description.
        if (s == noErr && size == sizeof info) {
            // The name sits in a fixed-size array. Ending it here keeps describe from reading past
            // the array when the unit has filled every byte.
            info.name[sizeof info.name - 1] = 0;
            got = describe(info.name, stringText(info.cfNameString), info.unit, info.minValue,
                           info.maxValue, info.defaultValue, info.flags);
        }
        r.check("parameter " + std::to_string(id) + " info (" + want.name + ")", got == expected,
                expected, got);
    }
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    // kParameterCount is the first ID past the end of the table, 5.
    r.status("parameter info of ID 5 is refused", kAudioUnitErr_InvalidParameter,
             AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                  kParameterCount, &info, &size));
}

// Every ID must answer -10879, the code of kAudioUnitErr_InvalidProperty. The codes are joined
// into one text, so a single report entry covers all the parameters and still shows which one
// differs.
void checkValueStrings(Report& r, AudioUnit unit) {
    std::string got;
    bool ok = true;
    for (UInt32 id = 0; id < kParameterCount; ++id) {
        CFArrayRef strings = nullptr;
        UInt32 size = sizeof strings;
        const OSStatus s = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings,
                                                kAudioUnitScope_Global, id, &strings, &size);
        // No array is expected, but one that is handed out belongs to the caller. It is released
        // only once it has proved to be an array.
        if (s == noErr && isObjectOfType(strings, CFArrayGetTypeID())) CFRelease(strings);
        ok = ok && s == kAudioUnitErr_InvalidProperty;
        got += (id ? " " : "") + std::to_string(s);
    }
    r.check("no parameter has value strings", ok, "-10879 for each of IDs 0..4", got);
}

// Reads the defaults before anything is written, then works through a table of writes on the same
// unit.
void checkValues(Report& r, Unit& unit) {
    std::string got, expected;
    for (UInt32 id = 0; id < kParameterCount; ++id) {
        // NaN marks a value that was never filled in, so it cannot pass for a default.
        float v = NAN;
        const OSStatus s = unit.getParameter(id, v);
        got += (id ? " " : "") + (s == noErr ? number(v) : "error " + std::to_string(s));
        expected += (id ? " " : "") + number(kParameters[id].defaultValue);
    }
    r.check("parameters start at their defaults", got == expected, expected, got);

    struct Write {
        const char* what;
        UInt32 id;
        AudioUnitScope scope;
        float value;
        OSStatus status;
        float reads; // NaN: not read back
    };
    // The rows run in order on one unit and their effects stay. In the first, BASS is set to 10,
    // the call must return 0 and the read-back must give 6. The rows that expect an error carry
    // NaN in the last column, so only their status is compared.
    const Write writes[] = {
        {"a value above the range is clamped (BASS 10 reads 6)", 0, kAudioUnitScope_Global, 10, 0,
         6},
        {"a value below the range is clamped (HIGH -1 reads 0)", 1, kAudioUnitScope_Global, -1, 0,
         0},
        {"a value in range is kept (SURROUND 2.5)", 2, kAudioUnitScope_Global, 2.5f, 0, 2.5f},
        {"a non-finite value stores the default (TUBE NaN reads 0)", 3, kAudioUnitScope_Global,
         std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {"the meter ignores writes (TUBE METER 0 reads -20)", kMeterID, kAudioUnitScope_Global, 0,
         0, -20},
        {"a write to the output scope is refused", 0, kAudioUnitScope_Output, 1,
         kAudioUnitErr_InvalidScope, NAN},
        {"a write to ID 5 is refused", kParameterCount, kAudioUnitScope_Global, 1,
         kAudioUnitErr_InvalidParameter, NAN},
    };
    for (const auto& w : writes) {
        const OSStatus s = AudioUnitSetParameter(unit.get(), w.id, w.scope, 0, w.value, 0);
        float v = NAN;
        // NaN is unequal even to itself, hence isnan. Without a read-back, both texts leave out
        // the reads part and still compare equal.
        if (!std::isnan(w.reads)) unit.getParameter(w.id, v);
        const std::string exp =
            statusText(w.status) + (std::isnan(w.reads) ? "" : ", reads " + number(w.reads));
        const std::string g = statusText(s) + (std::isnan(w.reads) ? "" : ", reads " + number(v));
        r.check(std::string("parameter write: ") + w.what, exp == g, exp, g);
    }
    float v = 0;
    r.status("parameter read with the input scope is refused", kAudioUnitErr_InvalidScope,
             AudioUnitGetParameter(unit.get(), 0, kAudioUnitScope_Input, 0, &v));
}

// The editor's path: AUParameterSet reaches the unit and every listener of the parameter.
void checkListenerPath(Report& r, Unit& unit) {
    // The callback writes here through its ref pointer, so this object has to outlive the
    // listener, which is disposed before the counts are read.
    struct Heard {
        int calls = 0;
        float value = NAN;
    } heard;
    AUParameterListenerRef listener = nullptr;
    // No run loop is turned in this function, so the call has to arrive without one for the count
    // below to reach 1.
    AUListenerCreate(
        [](void* ref, void*, const AudioUnitParameter*, AudioUnitParameterValue value) {
            auto* h = static_cast<Heard*>(ref);
            ++h->calls;
            h->value = value;
        },
        &heard, nullptr, nullptr, 0, &listener);
    const AudioUnitParameter bass{unit.get(), 0, kAudioUnitScope_Global, 0};
    AUListenerAddParameter(listener, nullptr, &bass);
    // The first argument names a listener to leave out as the sender. It is null, so the listener
    // above is told as well.
    const OSStatus s = AUParameterSet(nullptr, nullptr, &bass, 4.5f, 0);
    float v = NAN;
    // Reading from the unit itself tells the two effects apart: the value must have reached the
    // unit, not just the listener.
    unit.getParameter(0, v);
    AUListenerDispose(listener);
    const std::string got = statusText(s) + ", reads " + number(v) + ", listener heard " +
                            std::to_string(heard.calls) + "x " + number(heard.value);
    const std::string expected = "0 (noErr), reads 4.5, listener heard 1x 4.5";
    r.check("AUParameterSet sets BASS and tells its listener", got == expected, expected, got);
}

// The editor's gestures: begin and end notifications reach an event listener in order.
void checkGestures(Report& r, Unit& unit) {
    std::vector<UInt32> heard;
    AUEventListenerRef listener = nullptr;
    AUEventListenerCreate(
        [](void* ref, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue) {
            static_cast<std::vector<UInt32>*>(ref)->push_back(event->mEventType);
        },
        &heard, nullptr, nullptr, 0, 0, &listener);
    AudioUnitEvent event{};
    event.mArgument.mParameter = {unit.get(), 3, kAudioUnitScope_Global, 0};
    // A listener hears only the event types it was added for, so each of the three is registered
    // separately. One event structure is reused: its parameter stays TUBE, ID 3, and only the type
    // changes.
    for (UInt32 type :
         {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
          kAudioUnitEvent_EndParameterChangeGesture}) {
        event.mEventType = type;
        AUEventListenerAddEventType(listener, nullptr, &event);
    }
    event.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
    const OSStatus begin = AUEventListenerNotify(nullptr, nullptr, &event);
    // The value event is not sent by hand: AUParameterSet raises it, which puts it between the two
    // gesture events.
    const OSStatus set = AUParameterSet(nullptr, nullptr, &event.mArgument.mParameter, 2.f, 0);
    event.mEventType = kAudioUnitEvent_EndParameterChangeGesture;
    const OSStatus end = AUEventListenerNotify(nullptr, nullptr, &event);
    AUListenerDispose(listener);
    std::string got = statusText(begin) + ", " + statusText(set) + ", " + statusText(end) + ":";
    for (UInt32 type : heard)
        got += " " + std::to_string(type);
    // Event type 1 begins a gesture, 0 is a value change and 2 ends the gesture, so the right
    // order reads 1 0 2.
    const std::string expected = "0 (noErr), 0 (noErr), 0 (noErr): 1 0 2";
    r.check("a TUBE edit framed by gestures reaches an event listener (begin, value, end)",
            got == expected, expected, got);
}

} // namespace

// All steps share one instance that is never prepared, so they must hold before Initialize.
// checkValues has to run before checkListenerPath and checkGestures, because those set BASS and
// TUBE and would spoil the comparison with the defaults.
void checkParameters(Context& ctx) {
    Unit unit(ctx.bundle);
    if (!unit)
        return ctx.report.fail("parameters: open an instance", "0", statusText(unit.openStatus()));
    checkList(ctx.report, unit.get());
    checkInfo(ctx.report, unit.get());
    checkValueStrings(ctx.report, unit.get());
    checkValues(ctx.report, unit);
    checkListenerPath(ctx.report, unit);
    checkGestures(ctx.report, unit);
}

} // namespace zk::validate
