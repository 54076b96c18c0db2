// Parameter values: clamping, defaults for non-finite writes, meters, the lock, descriptions.
#include "CFHelpers.h"
#include "Harness.h"
#include "ParamListener.h"
#include "ProbeUnits.h"

#include <cmath>
#include <limits>

namespace zk::test {
namespace {

// Checks what a parameter holds after a write and how the unit describes it to a host. ProbeUnit
// covers ranges, defaults and a meter; PresetUnit adds a lock, where a switch forces another
// parameter to zero. Lock notifications are queued, so a test must drain the main queue before it
// looks at what a ParamListener heard. Descriptions are read into memory filled with junk, which
// exposes fields the unit leaves unwritten.
TEST(ParamModel, WritesAreClampedAndNonFiniteValuesTakeTheDefault) {
    Host<ProbeUnit> host;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Finite values go to the nearest bound, while NaN and both infinities take the default.
    // Parameter 5 shows the difference: 99 is stored as its maximum 4, NaN as its default 3.
    struct Case {
        AudioUnitParameterID id;
        float written, stored;
    } cases[] = {
        {0, 10.0f, 6.0f}, {0, -1.0f, 0.0f},  {0, 6.0f, 6.0f}, {0, inf, 1.0f}, {0, -inf, 1.0f},
        {0, nan, 1.0f},   {5, 1.0f, 2.0f},   {5, 99.f, 4.0f}, {5, nan, 3.0f}, {1, 10.0f, 10.0f},
        {1, 10.5f, 10.f}, {4, 0.75f, 0.75f}, // hidden, still writable by ID
    };
    for (const Case& c : cases) {
        // Moves the value off the default first, so a write that is silently ignored can't pass
        // for one that stored the default.
        ASSERT_EQ(host.setParam(c.id, 0.5f), noErr);
        EXPECT_EQ(host.setParam(c.id, c.written), noErr);
        EXPECT_EQ(host.param(c.id), c.stored) << "id " << c.id << " written " << c.written;
    }
}

TEST(ParamModel, MetersIgnoreHostWritesAndErrorsChangeNothing) {
    Host<ProbeUnit> host;
    // Set from the unit's side, since a host write to a meter returns noErr and leaves the value
    // alone.
    host.unit().setMeter(-7.0f);
    EXPECT_EQ(host.setParam(3, 1.0f), noErr);
    EXPECT_EQ(host.param(3), -7.0f);
    EXPECT_EQ(host.setParam(0, 5.0f, kAudioUnitScope_Output), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(host.setParam(0, 5.0f, kAudioUnitScope_Input), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(host.setParam(6, 5.0f), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(host.setParam(0xFFFFFFFF, 5.0f), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(host.param(0), 1.0f);
}

TEST(ParamModel, LockForcesItsPartnerToZeroAndNotifiesOnTheMainQueue) {
    Host<PresetUnit> host; // parameter 2 locks parameter 1
    // Constructed before the writes because its constructor drains the queue; anything queued
    // earlier would be lost to the counts below.
    ParamListener heard(host.instance(), {1});
    ASSERT_EQ(host.setParam(1, 3.0f), noErr);
    ASSERT_EQ(host.setParam(2, 1.0f), noErr);
    EXPECT_EQ(host.param(1), 0.0f);
    EXPECT_TRUE(heard.ids.empty()) << "delivered on the main queue, not inline";
    // One notification in all: the host's own writes to 1 and 2 queue nothing, only the forced
    // change of parameter 1 does.
    EXPECT_EQ(ZKMainQueueDrain(), 1u);
    EXPECT_EQ(heard.ids, std::vector<AudioUnitParameterID>{1});

    ASSERT_EQ(host.setParam(1, 5.0f), noErr); // locked: stored as 0
    EXPECT_EQ(host.param(1), 0.0f);
    ASSERT_EQ(host.setParam(2, 1.0f), noErr); // partner already 0: nothing to notify
    EXPECT_EQ(ZKMainQueueDrain(), 0u);

    // 0.4 counts as off, while 0.9 further down counts as on. Parameter 1 stays at 0 until the
    // host writes it again.
    ASSERT_EQ(host.setParam(2, 0.4f), noErr); // released, old value not restored
    EXPECT_EQ(host.param(1), 0.0f);
    ASSERT_EQ(host.setParam(1, 5.0f), noErr);
    EXPECT_EQ(host.param(1), 5.0f);
    EXPECT_FALSE(host.unit().enforceLock());
    // Calls the unit directly instead of through the selector, to show that the lock is applied
    // there too.
    host.unit().setParameter(2, 0, 0, 0.9f, 0);
    EXPECT_EQ(host.param(1), 0.0f);
    // Delivers the pending notification while heard and host still exist, and leaves the queue
    // empty for the next test.
    ZKMainQueueDrain();
}

// Same writes as with PresetUnit, but here parameter 2 has no partner, so parameter 1 keeps 3.
TEST(ParamModel, EnforceLockWithoutALockDoesNothing) {
    Host<ProbeUnit> host;
    ASSERT_EQ(host.setParam(2, 1.0f), noErr);
    ASSERT_EQ(host.setParam(1, 3.0f), noErr);
    EXPECT_FALSE(host.unit().enforceLock());
    EXPECT_EQ(host.param(1), 3.0f);
}

AudioUnitParameterInfo paramInfo(Host<PresetUnit>& host, UInt32 id) {
    AudioUnitParameterInfo info;
    // With every byte set to 0xAB, a null unitName or a zero clumpID proves that the unit wrote
    // the field.
    std::memset(&info, 0xAB, sizeof info);
    // For this property the element argument carries the parameter ID.
    EXPECT_EQ(host.getValue(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, info),
              noErr);
    return info;
}

TEST(ParamModel, ParameterInfoDescribesEachParameter) {
    Host<PresetUnit> host;
    struct Case {
        UInt32 id;
        UInt32 flags;
        const char* name;
        const char* unitName;
        AudioUnitParameterUnit unit;
        float min, max, def;
    } cases[] = {
        {0, 0xC8000000, "Gain", nullptr, 0, 0, 6, 1},
        {1, 0xC8000000, "Mix", "%", kAudioUnitParameterUnit_CustomUnit, 0, 10, 0},
        {2, 0xD8000000, "Switch", nullptr, kAudioUnitParameterUnit_Indexed, 0, 1, 0},
        {3, 0x48008000, "Level", nullptr, kAudioUnitParameterUnit_Decibels, -20, 3, -20},
        {4, 0xC8000000, "Secret", nullptr, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const AudioUnitParameterInfo info = paramInfo(host, c.id);
        EXPECT_EQ(info.flags, c.flags) << c.id;
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(str(info.cfNameString), c.name);
        if (c.unitName != nullptr)
            EXPECT_EQ(str(info.unitName), c.unitName);
        else
            EXPECT_EQ(info.unitName, nullptr);
        EXPECT_EQ(info.clumpID, 0u);
        EXPECT_EQ(info.unit, c.unit);
        EXPECT_EQ(info.minValue, c.min);
        EXPECT_EQ(info.maxValue, c.max);
        EXPECT_EQ(info.defaultValue, c.def);
    }
    // The strings stay the unit's: reading twice gives the same objects, still alive.
    EXPECT_EQ(paramInfo(host, 1).cfNameString, paramInfo(host, 1).cfNameString);
}

TEST(ParamModel, LongNamesAreTruncatedInTheFixedFieldOnly) {
    Host<PresetUnit> host;
    const AudioUnitParameterInfo info = paramInfo(host, 5);
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567";
    // The full name has 60 characters and the field holds 52 bytes, so 51 characters and the
    // terminator fit. The copy ends at "y" and loses "z01234567", while the CFString keeps
    // everything.
    EXPECT_EQ(std::string(info.name), full.substr(0, 51));
    EXPECT_EQ(info.name[51], '\0');
    EXPECT_EQ(str(info.cfNameString), full);
}

} // namespace
} // namespace zk::test
