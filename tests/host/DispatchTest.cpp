// The component entry: record, Open/Close, Lookup, parameter and listener selectors.
#include "Harness.h"
#include "ParamListener.h"
#include "ProbeUnits.h"

namespace zk::test {
namespace {

using Unit = Host<ProbeUnit>;

// Exercises the plug-in record that a component factory returns and the calls made through it. The
// first tests follow the life cycle: the factory makes a record without an instance, Open
// constructs the unit, Close ends it. The later ones go through Host, which opens a unit in its
// constructor, and check which selectors resolve, which error wins when several apply, and which
// property listeners hear a change. Listener tests pass a PropertyLog as user data and count its
// entries.
TEST(Dispatch, FactoryFillsTheRecordAndOpenBuildsTheInstance) {
    const AudioComponentDescription d{fourCC("aufx"), fourCC("abcd"), fourCC("Zlvk"), 7, 9};
    AudioComponentPlugInInterface* plugin = Dispatch<ProbeUnit>::Factory(&d);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->reserved, nullptr);
    EXPECT_EQ(Dispatch<ProbeUnit>::instanceOf(plugin), nullptr);
    // The interface pointer is also the address of the whole record, so the cast reaches the
    // description stored with it.
    auto* record = reinterpret_cast<Dispatch<ProbeUnit>::Record*>(plugin);
    EXPECT_EQ(std::memcmp(&record->description, &d, sizeof d), 0);

    // Only the address of tag matters: it makes a distinct non-null handle to compare against.
    int tag = 0;
    const auto handle = reinterpret_cast<AudioComponentInstance>(&tag);
    ASSERT_EQ(plugin->Open(plugin, handle), noErr);
    ProbeUnit* unit = Dispatch<ProbeUnit>::instanceOf(plugin);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->instanceHandle(), handle);
    EXPECT_EQ(unit->description().componentFlags, 7u);
    EXPECT_EQ(plugin->Close(plugin), noErr);
}

TEST(Dispatch, FactoryRefusesANullDescription) {
    EXPECT_EQ(Dispatch<ProbeUnit>::Factory(nullptr), nullptr);
}

TEST(Dispatch, ThrowingConstructorGivesMemFullAndCloseStillWorks) {
    Host<ThrowingUnit> host;
    // Host keeps the result of Open instead of asserting on it, which lets a failed construction
    // be examined here.
    EXPECT_EQ(host.openStatus, memFullErr);
    EXPECT_EQ(Dispatch<ThrowingUnit>::instanceOf(host.plugin), nullptr);
    // ~Host calls Close on the record with no instance; ASan checks nothing leaks.
}

TEST(Dispatch, LookupServesExactlyTheSelectorTable) {
    const std::vector<SInt16> served = {1,  2,  3,  4,  5,  6,  7,   9,  10,
                                        11, 14, 15, 16, 17, 18, 257, 258};
    // The range runs past both ends of the table and over its gaps, such as 8, 12 and 13, so a
    // neighbouring entry served by mistake shows up.
    for (int s = -40; s < 300; ++s) {
        const bool expected = std::find(served.begin(), served.end(), s) != served.end();
        EXPECT_EQ(Dispatch<ProbeUnit>::Lookup(SInt16(s)) != nullptr, expected) << "selector " << s;
    }
    // The two extremes of SInt16 catch index arithmetic that wraps or ignores the sign.
    EXPECT_EQ(Dispatch<ProbeUnit>::Lookup(-32768), nullptr);
    EXPECT_EQ(Dispatch<ProbeUnit>::Lookup(32767), nullptr);
}

// Each failing row but the plain ones breaks two rules at once to pin the order. ID 99 on the
// output scope with a null pointer must report the scope; ID 6 with a null pointer must report the
// parameter.
TEST(Dispatch, GetParameterChecksScopeThenIdThenPointer) {
    Unit host;
    Float32 v = 0;
    struct Case {
        AudioUnitParameterID id;
        AudioUnitScope scope;
        Float32* out;
        OSStatus expected;
    } cases[] = {
        {0, kAudioUnitScope_Input, &v, kAudioUnitErr_InvalidScope},
        {99, kAudioUnitScope_Output, nullptr, kAudioUnitErr_InvalidScope},
        {6, kAudioUnitScope_Global, &v, kAudioUnitErr_InvalidParameter},
        {6, kAudioUnitScope_Global, nullptr, kAudioUnitErr_InvalidParameter},
        {0, kAudioUnitScope_Global, nullptr, paramErr},
        {0, kAudioUnitScope_Global, &v, noErr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host.getParam(c.id, c.scope, c.out), c.expected) << c.id << "/" << c.scope;
    // The last row is the one successful read, so this value is parameter 0 at its default.
    EXPECT_EQ(v, 1.0f);
}

AudioUnitParameterEvent immediate(AudioUnitParameterID id, Float32 v,
                                  AudioUnitScope scope = kAudioUnitScope_Global) {
    AudioUnitParameterEvent e{};
    e.scope = scope;
    e.parameter = id;
    e.eventType = kParameterEvent_Immediate;
    e.eventValues.immediate.value = v;
    return e;
}

TEST(Dispatch, ScheduleParametersJumpsRampsAndStopsAtTheFirstFailure) {
    Unit host;
    AudioUnitParameterEvent ramp{};
    ramp.parameter = 1;
    ramp.eventType = kParameterEvent_Ramped;
    // Start offset 0, duration 512 frames, from 0 to 4. The parameter is expected to hold the end
    // value 4 as soon as the call returns.
    ramp.eventValues.ramp = {0, 512, 0.0f, 4.0f};
    ASSERT_EQ(host.schedule({ramp}), noErr);
    EXPECT_EQ(host.param(1), 4.0f);

    // The bad scope comes first, so the valid write of 9 to parameter 1 must not happen.
    EXPECT_EQ(host.schedule({immediate(0, 2.0f, kAudioUnitScope_Output), immediate(1, 9.0f)}),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(host.param(0), 1.0f);
    EXPECT_EQ(host.param(1), 4.0f);

    // Events before the failure stay applied: parameter 0 keeps 2, ID 42 fails, and parameter 1
    // never receives 9.
    EXPECT_EQ(host.schedule({immediate(0, 2.0f), immediate(42, 1.0f), immediate(1, 9.0f)}),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(host.param(0), 2.0f);
    EXPECT_EQ(host.param(1), 4.0f);

    EXPECT_EQ(host.schedule({}), noErr);
    using Fn = OSStatus (*)(void*, const AudioUnitParameterEvent*, UInt32);
    // Called directly because Host::schedule takes its pointer and count from one vector and can't
    // pair null with 3. A null list is fine for zero events only.
    EXPECT_EQ(host.call<Fn>(kAudioUnitScheduleParametersSelect, nullptr, UInt32{0}), noErr);
    EXPECT_EQ(host.call<Fn>(kAudioUnitScheduleParametersSelect, nullptr, UInt32{3}), paramErr);
}

// Same body as listenerB on purpose: the two differ in address alone, which is what removal by
// proc compares.
void listenerA(void* d, AudioUnit u, AudioUnitPropertyID i, AudioUnitScope s, AudioUnitElement e) {
    PropertyLog::proc(d, u, i, s, e);
}
void listenerB(void* d, AudioUnit u, AudioUnitPropertyID i, AudioUnitScope s, AudioUnitElement e) {
    PropertyLog::proc(d, u, i, s, e);
}

TEST(Dispatch, PropertyListenerRemovalMatchesProcOrTriple) {
    Unit host;
    PropertyLog a, b;
    const UInt32 bypassOn = 1;
    // Clears both logs first, so the counts after each call belong to that one change. Property 21
    // is the bypass property set here.
    auto fire = [&] {
        a.entries.clear();
        b.entries.clear();
        ASSERT_EQ(host.setValue(kAudioUnitProperty_BypassEffect, 0, 0, bypassOn), noErr);
    };

    EXPECT_EQ(host.removeListener(21, &listenerA), noErr); // never added
    EXPECT_EQ(host.removeListener(21, &listenerA, &a), noErr);
    EXPECT_EQ(host.unit().listenerCount(), 0u);

    ASSERT_EQ(host.addListener(21, &listenerA, &a), noErr);
    ASSERT_EQ(host.addListener(21, &listenerA, &a), noErr); // duplicates are kept
    ASSERT_EQ(host.addListener(21, &listenerA, &b), noErr);
    ASSERT_EQ(host.addListener(21, &listenerB, &b), noErr);
    ASSERT_EQ(host.addListener(8, &listenerA, &a), noErr);
    // Log a hears its duplicate registration twice; log b hears once through listenerA and once
    // through listenerB. The listener on property 8 stays silent.
    fire();
    EXPECT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(b.entries.size(), 2u);

    EXPECT_EQ(host.removeListener(21, &listenerA, &a), noErr); // both copies of the triple
    fire();
    EXPECT_EQ(a.entries.size(), 0u);
    EXPECT_EQ(b.entries.size(), 2u);

    EXPECT_EQ(host.removeListener(21, &listenerA), noErr); // every userData of that proc
    fire();
    EXPECT_EQ(b.entries, (std::vector<PropertyLog::Entry>{{21, 0, 0}}));
    EXPECT_EQ(host.unit().listenerCount(), 2u); // listenerB on 21, listenerA on 8
}

// A host that registers one listener per object of its own and removes them one by one: every
// removal touches the listeners it names, not the whole list (200,000 took minutes when each
// removal walked it).
TEST(Dispatch, TwoHundredThousandListenersComeAndGoOneByOne) {
    Unit host;
    constexpr size_t kCount = 200000;
    // The bytes serve as distinct user data addresses. None is a PropertyLog, so the property must
    // not change until all these listeners are removed: listenerA would cast the byte to a log and
    // write through it.
    std::vector<char> objects(kCount);
    for (char& object : objects)
        ASSERT_EQ(host.addListener(21, &listenerA, &object), noErr);
    PropertyLog other, log;
    ASSERT_EQ(host.addListener(21, &listenerB, &other), noErr);
    EXPECT_EQ(host.unit().listenerCount(), kCount + 1);
    for (size_t i = 0; i < kCount; i += 2) // in registration order: the worst case of a vector
        ASSERT_EQ(host.removeListener(21, &listenerA, &objects[i]), noErr);
    // Takes the odd indices from 199999 down to 1. Then 1 - 2 wraps to a huge size_t, which fails
    // i < kCount and ends the loop.
    for (size_t i = kCount - 1; i < kCount; i -= 2) // the rest from the end
        ASSERT_EQ(host.removeListener(21, &listenerA, &objects[i]), noErr);
    EXPECT_EQ(host.unit().listenerCount(), 1u);

    // Registers again after the mass removal to show that the list still accepts and notifies
    // listeners, both the survivor and the newcomer.
    ASSERT_EQ(host.addListener(21, &listenerA, &log), noErr);
    ASSERT_EQ(host.setValue(kAudioUnitProperty_BypassEffect, 0, 0, UInt32{1}), noErr);
    EXPECT_EQ(other.entries.size(), 1u);
    EXPECT_EQ(log.entries.size(), 1u);
}

} // namespace
} // namespace zk::test
