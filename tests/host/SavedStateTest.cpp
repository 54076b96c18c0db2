// Saved state (ClassInfo) and presets.
#include "CFHelpers.h"
#include "Harness.h"
#include "ParamListener.h"
#include "ProbeUnits.h"

#include <bit>
#include <cmath>

namespace zk::test {
namespace {

// Drives a hosted unit through the ClassInfo, FactoryPresets and PresentPreset properties and
// checks the values, the present preset and the notifications that result. be32 and blob spell out
// the parameter data byte by byte, so the expected bytes do not depend on the unit's own writer.
// save and restore carry a dictionary out of and into a unit, and validState gives tests a good
// header to extend or damage. A bad header stops a restore with nothing changed, whereas unusable
// parameter data is passed over and the restore still succeeds.
constexpr AudioUnitScope G = kAudioUnitScope_Global;

// Writes the highest byte first whatever the byte order of the machine: 0x5A4B5770 gives 5A 4B 57
// 70.
std::vector<UInt8> be32(UInt32 v) {
    return {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)};
}

// The layout is 4 bytes of magic, then 8 per pair: an ID and the bits of a float, both big-endian.
// blob({{1, 3.0f}}) thus has 12 bytes, the last 8 being 00 00 00 01 40 40 00 00. Pairs go in as
// given, unsorted and with duplicates kept, so tests can build data in unusual forms.
std::vector<UInt8> blob(std::vector<std::pair<UInt32, float>> pairs, UInt32 magic = 0x5A4B5770) {
    std::vector<UInt8> out = be32(magic);
    for (auto [id, v] : pairs) {
        // bit_cast keeps the exact bit pattern, so NaN and infinity can be put into the data as
        // well.
        const auto a = be32(id), b = be32(std::bit_cast<UInt32>(v));
        out.insert(out.end(), a.begin(), a.end());
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The caller owns the returned reference and must release it. A failed read is recorded without
// ending the test, so the result can then be null.
template <typename T> CFMutableDictionaryRef save(Host<T>& host) {
    CFPropertyListRef plist = nullptr;
    EXPECT_EQ(host.getValue(kAudioUnitProperty_ClassInfo, G, 0, plist), noErr);
    // The cast changes just the static type and does not make the dictionary mutable, so treat the
    // result as read-only.
    return const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(plist));
}

// Hands the status back unchecked, because some tests expect the unit to refuse the state.
template <typename T> OSStatus restore(Host<T>& host, CFTypeRef plist) {
    const CFPropertyListRef p = plist;
    return host.setValue(kAudioUnitProperty_ClassInfo, G, 0, p);
}

// A state that passes the header checks for a unit described by describe(kAudioUnitType_Effect).
CFMutableDictionaryRef validState() {
    // With these callbacks the dictionary retains its values, so a test may release its own
    // reference once a value is added. The state starts without name and data; tests add the ones
    // they need.
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const AudioComponentDescription desc = describe(kAudioUnitType_Effect);
    dictSetInt(d, "version", 0);
    // The four-character codes are unsigned 32-bit values stored as SInt32, so one with its top
    // bit set is held as a negative number. The checks on a saved state go through the same cast.
    dictSetInt(d, "type", SInt32(desc.componentType));
    dictSetInt(d, "subtype", SInt32(desc.componentSubType));
    dictSetInt(d, "manufacturer", SInt32(desc.componentManufacturer));
    return d;
}

TEST(SavedState, FreshUnitSavesHeaderBlobAndName) {
    Host<ProbeUnit> host;
    CF state(save(host));
    const AudioComponentDescription d = describe(kAudioUnitType_Effect);
    // The six are version, type, subtype, manufacturer, name and data, so one extra key in the
    // state fails here.
    EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(state.ref)), 6);
    EXPECT_EQ(number(dictGet(state.ref, "version")), 0);
    EXPECT_EQ(number(dictGet(state.ref, "type")), SInt32(d.componentType));
    EXPECT_EQ(number(dictGet(state.ref, "subtype")), SInt32(d.componentSubType));
    EXPECT_EQ(number(dictGet(state.ref, "manufacturer")), SInt32(d.componentManufacturer));
    EXPECT_EQ(str(dictGet(state.ref, "name")), "Untitled");
    // Every non-meter parameter in ID order, hidden ones included; the meter (3) is left out.
    EXPECT_EQ(dataBytes(dictGet(state.ref, "data")),
              blob({{0, 1.0f}, {1, 0.0f}, {2, 0.0f}, {4, 0.0f}, {5, 3.0f}}));
    // 4 bytes of magic and five pairs of 8 bytes make 44.
    EXPECT_EQ(dataBytes(dictGet(state.ref, "data")).size(), 44u);
}

TEST(SavedState, RoundTripIntoASecondInstanceGivesTheSameState) {
    Host<ProbeUnit> a, b;
    // The three values are exact in binary floating point, so they can be compared with == after
    // the trip.
    ASSERT_EQ(a.setParam(0, 2.5f), noErr);
    ASSERT_EQ(a.setParam(4, 0.25f), noErr);
    ASSERT_EQ(a.setParam(5, 3.75f), noErr);
    CF name(cfstr("Warm"));
    ASSERT_EQ(a.setValue(kAudioUnitProperty_PresentPreset, G, 0,
                         AUPreset{-1, static_cast<CFStringRef>(name.ref)}),
              noErr);
    CF first(save(a));
    ASSERT_EQ(restore(b, first.ref), noErr);
    CF second(save(b));
    // CFEqual compares the contents of the two dictionaries, not their addresses.
    EXPECT_TRUE(CFEqual(first.ref, second.ref));
    EXPECT_EQ(dataBytes(dictGet(second.ref, "data")), dataBytes(dictGet(first.ref, "data")));
    EXPECT_EQ(str(dictGet(second.ref, "name")), "Warm");
    // Nothing set parameter 4 on b directly, and its default is 0, so 0.25 can only have come from
    // the state.
    EXPECT_EQ(b.param(4), 0.25f);
    EXPECT_EQ(b.unit().presentPreset().presetNumber, -1);
}

TEST(SavedState, HeaderProblemsAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        void (*edit)(CFMutableDictionaryRef);
    } cases[] = {
        {"version 1", [](CFMutableDictionaryRef d) { dictSetInt(d, "version", 1); }},
        {"no version",
         [](CFMutableDictionaryRef d) {
             // A missing version must not be read as 0, the value that is accepted.
             CF k(cfstr("version"));
             CFDictionaryRemoveValue(d, k.ref);
         }},
        {"version is a string",
         [](CFMutableDictionaryRef d) {
             CF s(cfstr("0"));
             dictSet(d, "version", s.ref);
         }},
        {"version 0.5",
         [](CFMutableDictionaryRef d) {
             const double half = 0.5;
             // Truncated to an integer, 0.5 would become the accepted version 0. The next case has
             // the same trap: the low 32 bits of 1 << 32 are all zero.
             CF n(CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &half));
             dictSet(d, "version", n.ref);
         }},
        {"version 2^32", [](CFMutableDictionaryRef d) { dictSetInt(d, "version", 1ll << 32); }},
        {"other subtype", [](CFMutableDictionaryRef d) { dictSetInt(d, "subtype", 1); }},
        {"other type",
         [](CFMutableDictionaryRef d) {
             dictSetInt(d, "type", SInt32(kAudioUnitType_MusicDevice));
         }},
        {"manufacturer as data",
         [](CFMutableDictionaryRef d) { dictSetData(d, "manufacturer", be32(fourCC("Zlvk"))); }},
        {"type wider than 32 bits",
         [](CFMutableDictionaryRef d) {
             // The low 32 bits equal the right type, so a reader that narrows the number before
             // comparing it would accept this state.
             dictSetInt(d, "type", (1ll << 32) + SInt64(kAudioUnitType_Effect));
         }},
    };
    for (const Case& c : cases) {
        // Each case gets its own unit, so a change let through by one cannot hide or cause a
        // failure in the next.
        Host<ProbeUnit> host;
        PropertyLog log;
        host.addListener(kAudioUnitProperty_PresentPreset, &PropertyLog::proc, &log);
        ParamListener heard(host.instance(), {0});
        CF state(validState());
        // The data and the name make a partial restore visible: parameter 0 would go from 1 to 5
        // and the preset name would change. Casting const away is allowed because validState
        // created the dictionary as mutable.
        dictSetData(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(state.ref)),
                    "data", blob({{0, 5.0f}}));
        CF name(cfstr("Taken?"));
        dictSet(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(state.ref)), "name",
                name.ref);
        // The edit comes last, so the state is complete except for the one fault named by the
        // case.
        c.edit(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(state.ref)));
        EXPECT_EQ(restore(host, state.ref), kAudioUnitErr_InvalidPropertyValue) << c.what;
        EXPECT_EQ(host.param(0), 1.0f) << c.what;
        EXPECT_EQ(str(host.unit().presentPreset().presetName), "Untitled") << c.what;
        EXPECT_TRUE(log.entries.empty()) << c.what;
        EXPECT_TRUE(heard.ids.empty()) << c.what;
        // extraRestores stays 0 for a refused state and is 1 after an accepted one, so the unit's
        // own restore step must not run before the header has passed.
        EXPECT_EQ(host.unit().extraRestores, 0) << c.what;
    }
    Host<ProbeUnit> host;
    // A string and an empty array are valid objects but not dictionaries, and they get the same
    // error as a bad header.
    for (CFTypeRef notADict :
         {static_cast<CFTypeRef>(cfstr("state")),
          static_cast<CFTypeRef>(CFArrayCreate(nullptr, nullptr, 0, nullptr))}) {
        CF owned(notADict);
        EXPECT_EQ(restore(host, notADict), kAudioUnitErr_InvalidPropertyValue);
    }
}

TEST(SavedState, BlobProblemsAreSkippedWithoutError) {
    const float nan = std::nanf("");
    // Untouched, the three parameters read 1, 0 and -20, so a row with these numbers expects that
    // nothing was applied.
    struct Case {
        const char* what;
        std::vector<UInt8> data;
        float gain, mix, level; // parameters 0, 1 and the meter 3 afterwards
    } cases[] = {
        {"valid pair", blob({{1, 3.0f}}), 1, 3, -20},
        {"magic only plus 4", blob({}), 1, 0, -20},
        {"exactly 8 bytes",
         [] {
             auto b = blob({});
             // Magic plus 4 zero bytes holds only half a pair. The zeros must not be taken for an
             // ID with its value missing.
             b.resize(8, 0);
             return b;
         }(),
         1, 0, -20},
        {"empty", {}, 1, 0, -20},
        {"one pair and 5 spare bytes",
         [] {
             auto b = blob({{1, 3.0f}});
             // The data is 12 + 5 = 17 bytes long. The whole pair is applied and the 5 bytes after
             // it are dropped.
             b.insert(b.end(), {0, 0, 0, 0, 0x41});
             return b;
         }(),
         1, 3, -20},
        {"one pair and a half",
         [] {
             auto b = blob({{1, 3.0f}, {0, 4.0f}});
             // 4 + 16 - 1 = 19 bytes leave the second pair one byte short, so parameter 0 stays at
             // 1 while parameter 1 still becomes 3.
             b.resize(b.size() - 1);
             return b;
         }(),
         1, 3, -20},
        {"other magic", blob({{1, 3.0f}}, 0x5A4B5771), 1, 0, -20},
        {"ID 99, meter, NaN and infinity skipped",
         blob({{99, 1.0f}, {3, 2.0f}, {0, nan}, {0, INFINITY}, {1, 4.0f}}), 1, 4, -20},
        {"clamped to the range", blob({{0, 10.0f}, {1, -3.0f}}), 6, 0, -20},
        {"later pairs win", blob({{0, 2.0f}, {0, 3.0f}}), 3, 0, -20},
        {"ID 0xFFFFFFFF", blob({{0xFFFFFFFF, 2.0f}}), 1, 0, -20},
    };
    // A skipped pair must not end the reading: in the row with ID 99, four unusable pairs come
    // before {1, 4.0f}, which still applies. Values outside the range are pulled to its nearest
    // end, 10 to 6 and -3 to 0, and not skipped.
    for (const Case& c : cases) {
        Host<ProbeUnit> host;
        CF state(validState());
        auto* d = const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(state.ref));
        dictSetData(d, "data", c.data);
        EXPECT_EQ(restore(host, d), noErr) << c.what;
        EXPECT_EQ(host.param(0), c.gain) << c.what;
        EXPECT_EQ(host.param(1), c.mix) << c.what;
        EXPECT_EQ(host.param(3), c.level) << c.what;
        // The unit's own restore step runs once even if the data gave nothing to apply.
        EXPECT_EQ(host.unit().extraRestores, 1) << c.what;
    }
}

TEST(SavedState, RestoreWithoutDataTakesTheNameAndNotifiesBoth) {
    Host<ProbeUnit> host;
    // Moves parameter 0 away from its default of 1, so the check below can tell a kept value from
    // a reset one. It happens before the listeners are added and so is not in their logs.
    ASSERT_EQ(host.setParam(0, 4.0f), noErr);
    PropertyLog log;
    host.addListener(kAudioUnitProperty_PresentPreset, &PropertyLog::proc, &log);
    ParamListener heard(host.instance(), {0});
    CF state(validState());
    CF name(cfstr("Loaded"));
    dictSet(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(state.ref)), "name",
            name.ref);
    ASSERT_EQ(restore(host, state.ref), noErr);
    EXPECT_EQ(host.param(0), 4.0f);
    EXPECT_EQ(str(host.unit().presentPreset().presetName), "Loaded");
    EXPECT_EQ(host.unit().presentPreset().presetNumber, -1);
    EXPECT_EQ(heard.ids.size(), 1u) << "synchronous, for all parameters";
    // 36 is kAudioUnitProperty_PresentPreset; it must be reported exactly once.
    EXPECT_EQ(log.entries, (std::vector<PropertyLog::Entry>{{36, G, 0}}));

    // A name of the wrong type leaves the present preset alone.
    CF again(validState());
    dictSetInt(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(again.ref)), "name",
               5);
    ASSERT_EQ(restore(host, again.ref), noErr);
    EXPECT_EQ(str(host.unit().presentPreset().presetName), "Loaded");
}

TEST(SavedState, RestoreAppliesTheLock) {
    Host<PresetUnit> host;
    CF state(validState());
    // The data gives parameter 1 the value 5 and also turns on parameter 2, which forces parameter
    // 1 to 0. The lock therefore has to act on the restored values, or 5 would remain.
    dictSetData(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(state.ref)), "data",
                blob({{1, 5.0f}, {2, 1.0f}}));
    ASSERT_EQ(restore(host, state.ref), noErr);
    EXPECT_EQ(host.param(2), 1.0f);
    EXPECT_EQ(host.param(1), 0.0f);
    EXPECT_EQ(ZKMainQueueDrain(), 0u) << "the restore's own notification covers it";
}

TEST(Presets, UnitWithoutFactoryPresets) {
    Host<ProbeUnit> host;
    CFArrayRef presets = nullptr;
    EXPECT_EQ(host.getValue(kAudioUnitProperty_FactoryPresets, G, 0, presets),
              kAudioUnitErr_InvalidProperty);
    AUPreset present{};
    ASSERT_EQ(host.getValue(kAudioUnitProperty_PresentPreset, G, 0, present), noErr);
    EXPECT_EQ(present.presetNumber, -1);
    EXPECT_EQ(str(present.presetName), "Untitled");
    // Reading the property gives the caller its own reference to the name, so each successful read
    // in these tests is paired with a release.
    CFRelease(present.presetName);

    PropertyLog log;
    host.addListener(kAudioUnitProperty_PresentPreset, &PropertyLog::proc, &log);
    CF name(cfstr("Mine"));
    ASSERT_EQ(host.setValue(kAudioUnitProperty_PresentPreset, G, 0,
                            AUPreset{-7, static_cast<CFStringRef>(name.ref)}),
              noErr);
    EXPECT_EQ(log.entries.size(), 1u);
    // A negative number marks a user preset, so just the number and the name are taken and no
    // values are loaded.
    EXPECT_EQ(host.param(0), 1.0f);
    ASSERT_EQ(host.getValue(kAudioUnitProperty_PresentPreset, G, 0, present), noErr);
    EXPECT_EQ(present.presetNumber, -7);
    // Compares pointers: the unit gives back the very string it was handed.
    EXPECT_EQ(present.presetName, name.ref);
    // The unit still holds its own reference, so present.presetName stays valid for the call
    // below.
    CFRelease(present.presetName);
    // Setting the present name again is safe (retained before the old one is released).
    ASSERT_EQ(host.setValue(kAudioUnitProperty_PresentPreset, G, 0, present), noErr);
    EXPECT_EQ(str(host.unit().presentPreset().presetName), "Mine");
}

TEST(Presets, FactoryPresetsLoadTheirValuesAndOwnName) {
    Host<PresetUnit> host;
    AUPreset present{};
    ASSERT_EQ(host.getValue(kAudioUnitProperty_PresentPreset, G, 0, present), noErr);
    EXPECT_EQ(present.presetNumber, 0);
    EXPECT_EQ(str(present.presetName), "First");
    CFRelease(present.presetName);
    EXPECT_EQ(host.param(0), 1.0f) << "choosing preset 0 at construction loads nothing";

    CFArrayRef presets = nullptr;
    ASSERT_EQ(host.getValue(kAudioUnitProperty_FactoryPresets, G, 0, presets), noErr);
    ASSERT_EQ(CFArrayGetCount(presets), 2);
    // The array elements are pointers to AUPreset. They come without a reference of their own, so
    // second is read before the array is released.
    const auto* second = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, 1));
    EXPECT_EQ(second->presetNumber, 1);
    EXPECT_EQ(str(second->presetName), "Second");
    CFRelease(presets);

    PropertyLog log;
    host.addListener(kAudioUnitProperty_PresentPreset, &PropertyLog::proc, &log);
    ParamListener heard(host.instance(), {0});
    // The meter and parameter 4 get values that differ from their defaults, so the checks below
    // can tell that loading a preset left both alone.
    host.unit().setMeter(-3.0f);
    ASSERT_EQ(host.setParam(4, 0.5f), noErr);
    // For a factory preset the number alone decides: the name afterwards is "Second", not this
    // one.
    CF other(cfstr("ignored"));
    ASSERT_EQ(host.setValue(kAudioUnitProperty_PresentPreset, G, 0,
                            AUPreset{1, static_cast<CFStringRef>(other.ref)}),
              noErr);
    EXPECT_EQ(host.param(0), 6.0f) << "99 clamped";
    EXPECT_EQ(host.param(1), 7.0f);
    EXPECT_EQ(host.param(3), -3.0f) << "meters are skipped";
    EXPECT_EQ(host.param(4), 0.5f) << "omitted from presets";
    EXPECT_EQ(host.param(5), 3.5f);
    EXPECT_EQ(host.unit().presentPreset().presetNumber, 1);
    EXPECT_EQ(str(host.unit().presentPreset().presetName), "Second");
    // Holds just index 1, so the choice of preset 0 at construction was not recorded as a load.
    EXPECT_EQ(host.unit().appliedPresets, std::vector<size_t>{1});
    EXPECT_EQ(log.entries.size(), 1u);
    // Loading changes several parameters, yet the listener on parameter 0 hears one notification.
    EXPECT_EQ(heard.ids.size(), 1u);

    // Preset 0 sets only the first two values, then the lock runs once.
    ASSERT_EQ(host.setParam(2, 1.0f), noErr);
    // Runs whatever the lock queued when parameter 2 was switched on, so nothing from it is still
    // pending when the preset loads.
    ZKMainQueueDrain();
    ASSERT_EQ(host.setValue(kAudioUnitProperty_PresentPreset, G, 0,
                            AUPreset{0, static_cast<CFStringRef>(other.ref)}),
              noErr);
    EXPECT_EQ(host.param(0), 2.0f);
    EXPECT_EQ(host.param(1), 0.0f) << "locked by parameter 2";
    // Preset 0 has no value for parameter 5, so 3.5 is left over from preset 1.
    EXPECT_EQ(host.param(5), 3.5f);

    // Valid factory numbers are 0 and 1. Number 2 is refused and the present preset stays as it
    // was.
    EXPECT_EQ(host.setValue(kAudioUnitProperty_PresentPreset, G, 0,
                            AUPreset{2, static_cast<CFStringRef>(other.ref)}),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(host.unit().presentPreset().presetNumber, 0);
}

} // namespace
} // namespace zk::test
