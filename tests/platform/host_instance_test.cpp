// Instances opened through the runtime: factory and Open, selector dispatch with exact
// argument lists, refused selectors and handles the runtime never handed out.
#include "TestBundles.h"
#include "fake_unit/FakeUnit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using zk::test::BundleDir;

// Returns -1 when the image or its counter cannot be found. Callers compare against an earlier
// reading plus one, so -1 on both sides fails the test instead of passing it.
int closeCount() {
    // The test plug-in is already loaded by the runtime; ask it how often Close ran.
    void* image = dlopen(FAKE_UNIT_SO, RTLD_NOW | RTLD_NOLOAD);
    if (!image) return -1;
    auto* count = reinterpret_cast<int (*)()>(dlsym(image, "FakeUnitCloseCount"));
    // Gives back only the reference taken by the dlopen above. The call through count on the next
    // line relies on the runtime's own reference keeping the image mapped, so use this while a
    // bundle or instance is held.
    dlclose(image);
    return count ? count() : -1;
}

// Gives each test a fresh bundle and one open unit. A test that disposes of the unit or closes the
// bundle itself must set the member to null, or TearDown will release it a second time.
class Instance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ZKBundleOpen(FAKE_BUNDLE_DIR, &bundle), noErr) << ZKBundleLastError();
        ASSERT_EQ(AudioComponentInstanceNew(bundle, &unit), noErr);
    }
    // Runs even when SetUp stopped at a failed ASSERT, so unit may still be null here. A null
    // bundle needs no check, because ZKBundleClose accepts it.
    void TearDown() override {
        if (unit) {
            EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
        }
        ZKBundleClose(bundle);
    }
    ZKBundleRef bundle = nullptr;
    AudioUnit unit = nullptr;
};

// The plug-in reports what it was given at creation: the factory must have seen the bundle's
// description, and Open the very handle the host now holds.
TEST_F(Instance, OpenReceivesTheHandleAndTheFactoryTheDescription) {
    FakeUnitOpened opened{};
    // The size goes in as the room available in opened, and is passed by address because the call
    // may write to it.
    UInt32 size = sizeof opened;
    ASSERT_EQ(AudioUnitGetProperty(unit, kFakeUnitProperty_Opened, kAudioUnitScope_Global, 0,
                                   &opened, &size),
              noErr);
    EXPECT_EQ(opened.handle, unit);
    EXPECT_EQ(opened.subtype, 0x466b5531u);
}

// Goes through the selectors the test plug-in supports, with values chosen so that a lost, swapped
// or converted argument changes the result.
TEST_F(Instance, SelectorsGetTheirExactArguments) {
    EXPECT_EQ(AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 2.5f, 0), noErr);
    AudioUnitParameterValue v = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit, 1, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, 2.5f); // a float passed through a variadic type would arrive as garbage
    // The plug-in's own error codes must come back through the runtime unchanged.
    EXPECT_EQ(AudioUnitSetParameter(unit, 1, kAudioUnitScope_Output, 0, 1, 0),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitGetParameter(unit, 7, kAudioUnitScope_Global, 0, &v),
              kAudioUnitErr_InvalidParameter);
    // The result encodes all four arguments: 1*1000000 + 2*10000 + 3*100 + 4 = 1020304, negated.
    // Swapping the first two would give -2010304.
    EXPECT_EQ(MusicDeviceMIDIEvent(unit, 1, 2, 3, 4), -1020304);

    AudioUnitParameterEvent event{};
    // Scope and element stay 0 from the initializer, which is the global scope that the read below
    // uses.
    event.parameter = 2;
    event.eventType = kParameterEvent_Immediate;
    event.eventValues.immediate.value = 4;
    EXPECT_EQ(AudioUnitScheduleParameters(unit, &event, 1), noErr);
    EXPECT_EQ(AudioUnitGetParameter(unit, 2, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, 4.f);

    // Rendering depends on this call: once the unit is uninitialized, the same render below is
    // refused.
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
    float left[5] = {}, right[5] = {};
    // AudioBufferList declares a single AudioBuffer, so stereo needs raw storage with room for one
    // more.
    AudioBufferList* list =
        reinterpret_cast<AudioBufferList*>(new char[sizeof(AudioBufferList) + sizeof(AudioBuffer)]);
    list->mNumberBuffers = 2;
    AudioBuffer* buffers = list->mBuffers; // two of them, past the declared one
    buffers[0] = {1, sizeof left, left};
    buffers[1] = {1, sizeof right, right};
    AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_PreRender;
    AudioTimeStamp ts{};
    EXPECT_EQ(AudioUnitRender(unit, &flags, &ts, 0, 5, list), noErr);
    // The flags are passed by address in both directions: the bit set by the host survives and the
    // plug-in's silence bit is added to it.
    EXPECT_EQ(flags, kAudioUnitRenderAction_PreRender | kAudioUnitRenderAction_OutputIsSilence);
    // 5 is also the frame count passed in. Checking the last left sample and the first right one
    // shows that the count and both buffer pointers arrived.
    EXPECT_EQ(left[4], 5.f);
    EXPECT_EQ(right[0], 5.f);
    EXPECT_EQ(AudioUnitUninitialize(unit), noErr);
    EXPECT_EQ(AudioUnitRender(unit, &flags, &ts, 0, 5, list), kAudioUnitErr_Uninitialized);
    // Released as the char array it was allocated as.
    delete[] reinterpret_cast<char*>(list);
}

// The handle is valid, so the answer must be badComponentSelector; paramErr is kept for handles
// the runtime does not know.
TEST_F(Instance, SelectorsThePlugInRefuses) {
    UInt32 size = 0;
    Boolean writable = 0;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, 0, 0, 0, &size, &writable), badComponentSelector);
    EXPECT_EQ(AudioUnitSetProperty(unit, 0, 0, 0, &size, 4), badComponentSelector);
    EXPECT_EQ(AudioUnitReset(unit, 0, 0), badComponentSelector);
    EXPECT_EQ(AudioUnitAddPropertyListener(unit, 8, nullptr, nullptr), badComponentSelector);
    EXPECT_EQ(AudioUnitRemovePropertyListener(unit, 8, nullptr), badComponentSelector);
    EXPECT_EQ(AudioUnitRemovePropertyListenerWithUserData(unit, 8, nullptr, nullptr),
              badComponentSelector);
    EXPECT_EQ(AudioUnitAddRenderNotify(unit, nullptr, nullptr), badComponentSelector);
    EXPECT_EQ(AudioUnitRemoveRenderNotify(unit, nullptr, nullptr), badComponentSelector);
    EXPECT_EQ(MusicDeviceSysEx(unit, nullptr, 0), badComponentSelector);
}

TEST_F(Instance, HandlesTheRuntimeDidNotOpenAreNeverTouched) {
    // Foreign handles: null, a host's own record, an address inside no table, and an address
    // just off one of ours. None may be dereferenced; all give paramErr.
    long foreignRecord[4] = {};
    // The last entry differs from a live handle by one byte, so a lookup has to match the exact
    // value and may not accept an address that merely lies inside an instance.
    const AudioUnit handles[] = {nullptr, reinterpret_cast<AudioUnit>(foreignRecord),
                                 reinterpret_cast<AudioUnit>(std::uintptr_t{0x10}),
                                 reinterpret_cast<AudioUnit>(reinterpret_cast<char*>(unit) + 1)};
    // Dispose is tried along with the ordinary calls, because it would do the most harm if it
    // followed a foreign pointer.
    for (AudioUnit h : handles) {
        AudioUnitParameterValue v = 0;
        EXPECT_EQ(AudioUnitGetParameter(h, 0, 0, 0, &v), paramErr);
        EXPECT_EQ(AudioUnitInitialize(h), paramErr);
        AudioTimeStamp ts{};
        EXPECT_EQ(AudioUnitRender(h, nullptr, &ts, 0, 1, nullptr), paramErr);
        EXPECT_EQ(AudioComponentInstanceDispose(h), paramErr);
    }
}

TEST_F(Instance, DisposeClosesOnceAndForgetsTheHandle) {
    // The counter covers every Close the loaded plug-in has run, including those of earlier tests,
    // so only the difference means anything.
    const int before = closeCount();
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
    EXPECT_EQ(closeCount(), before + 1);
    AudioUnitParameterValue v = 0;
    // The stale handle is now just a value to look up; it must be refused like one that was never
    // opened.
    EXPECT_EQ(AudioUnitGetParameter(unit, 0, 0, 0, &v), paramErr);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), paramErr);
    EXPECT_EQ(closeCount(), before + 1);
    // Keeps TearDown from disposing of the handle again and failing on paramErr.
    unit = nullptr;
}

// Two units of one bundle must not share parameter values, and both must go on working after the
// caller has let go of the bundle.
TEST_F(Instance, InstancesAreIndependentAndOutliveTheBundleReference) {
    AudioUnit second = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(bundle, &second), noErr);
    EXPECT_NE(second, unit);
    ZKBundleClose(bundle); // the instances keep the bundle record alive
    bundle = nullptr;
    EXPECT_EQ(AudioUnitSetParameter(second, 0, 0, 0, 9, 0), noErr);
    // Started at -1, so the 0 expected from the first unit has to be written by the call.
    AudioUnitParameterValue a = -1, b = -1;
    EXPECT_EQ(AudioUnitGetParameter(unit, 0, 0, 0, &a), noErr);
    EXPECT_EQ(AudioUnitGetParameter(second, 0, 0, 0, &b), noErr);
    EXPECT_EQ(a, 0.f);
    EXPECT_EQ(b, 9.f);
    EXPECT_EQ(AudioComponentInstanceDispose(second), noErr);
}

// The subtype in the manifest selects how Open misbehaves. A returned error reaches the host as it
// is, -4242, whereas an exception must not cross into the host and becomes memFullErr.
TEST(InstanceNew, FailingOrThrowingOpenIsClosedAndReported) {
    const struct {
        const char* subtype;
        OSStatus expected;
    } cases[] = {{"fail", -4242}, {"thrw", memFullErr}};
    for (const auto& c : cases) {
        BundleDir dir(zk::test::manifest("aufx", c.subtype, "ZkTs", "1.0.0", "FakeUnitFactory",
                                         "FakeUnit.so"),
                      true);
        ZKBundleRef bundle = nullptr;
        ASSERT_EQ(ZKBundleOpen(dir.path().c_str(), &bundle), noErr) << ZKBundleLastError();
        // Read after the bundle has been opened, because closeCount answers -1 while the plug-in
        // is not loaded.
        const int before = closeCount();
        AudioUnit unit = reinterpret_cast<AudioUnit>(1);
        EXPECT_EQ(AudioComponentInstanceNew(bundle, &unit), c.expected) << c.subtype;
        EXPECT_EQ(unit, nullptr);
        // The runtime calls Close once even though Open failed, so a plug-in's Close has to cope
        // with an instance that never finished opening.
        EXPECT_EQ(closeCount(), before + 1) << c.subtype;
        EXPECT_EQ(AudioComponentInstanceNew(nullptr, &unit), paramErr);
        EXPECT_EQ(AudioComponentInstanceNew(bundle, nullptr), paramErr);
        ZKBundleClose(bundle);
    }
}

// Fills the instance table to its limit, checks that one more is refused with memFullErr, then
// empties it.
TEST(InstanceNew, ManyInstancesOpenAndCloseCleanly) {
    ZKBundleRef bundle = nullptr;
    ASSERT_EQ(ZKBundleOpen(FAKE_BUNDLE_DIR, &bundle), noErr);
    std::vector<AudioUnit> units(kZKMaxInstances);
    for (auto& u : units)
        ASSERT_EQ(AudioComponentInstanceNew(bundle, &u), noErr);
    AudioUnit extra = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(bundle, &extra), memFullErr);
    for (auto u : units)
        EXPECT_EQ(AudioComponentInstanceDispose(u), noErr);
    // Succeeds only if disposal really gave the slots back.
    ASSERT_EQ(AudioComponentInstanceNew(bundle, &extra), noErr);
    EXPECT_EQ(AudioComponentInstanceDispose(extra), noErr);
    ZKBundleClose(bundle);
}

} // namespace

// A component whose factory is already loaded: the same instances, calls and listeners as a
// bundle's, under the description and name it was made with.
TEST(InProcessComponent, MakesInstancesLikeABundle) {
    // Here the test loads the image itself and holds it until the unit is disposed of, since the
    // factory and the unit's methods live in it.
    void* image = dlopen(FAKE_UNIT_SO, RTLD_NOW);
    ASSERT_NE(image, nullptr) << dlerror();
    const auto factory =
        reinterpret_cast<AudioComponentFactoryFunction>(dlsym(image, "FakeUnitFactory"));
    ASSERT_NE(factory, nullptr);
    // The subtype spells 'InPr' and differs from the 'FkU1' of the built bundle, so reading it
    // back from the unit shows that this description reached the factory.
    const AudioComponentDescription description{0x61756678, 0x496e5072, 0x5a6b5473, 0, 0};
    ZKBundleRef bundle = nullptr;
    ASSERT_EQ(ZKBundleCreateInProcess(&description, "InProcess", 0x10203, factory, &bundle), noErr);
    EXPECT_STREQ(ZKBundleGetName(bundle), "InProcess");
    EXPECT_EQ(ZKBundleGetVersion(bundle), 0x10203u);
    EXPECT_EQ(ZKBundleGetDescription(bundle)->componentSubType, 0x496e5072u);

    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(bundle, &unit), noErr);
    ZKBundleClose(bundle); // the instance keeps the record
    FakeUnitOpened opened{};
    UInt32 size = sizeof opened;
    ASSERT_EQ(AudioUnitGetProperty(unit, kFakeUnitProperty_Opened, kAudioUnitScope_Global, 0,
                                   &opened, &size),
              noErr);
    EXPECT_EQ(opened.handle, unit);
    EXPECT_EQ(opened.subtype, 0x496e5072u);
    const AudioUnitParameter p{unit, 2, kAudioUnitScope_Global, 0};
    // A parameter set through the listener interface also works on such a unit: 20 goes in and the
    // read below finds 10.
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p, 20, 0), noErr);
    AudioUnitParameterValue v = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit, 2, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, 10.f); // the unit clamped it
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
    // Comes after the disposal, because closing the unit runs code from this image.
    dlclose(image);

    // Tries each description with each name. A valid description does not make up for a bad name,
    // and every refusal must clear the output handle.
    for (const auto* d : {&description, static_cast<const AudioComponentDescription*>(nullptr)})
        for (const char* name : {"", static_cast<const char*>(nullptr)}) {
            ZKBundleRef refused = reinterpret_cast<ZKBundleRef>(1);
            EXPECT_EQ(ZKBundleCreateInProcess(d, name, 0, factory, &refused), paramErr);
            EXPECT_EQ(refused, nullptr);
        }
    // From here on the description and name are good, leaving the null factory and the null output
    // as the only reasons to refuse.
    EXPECT_EQ(ZKBundleCreateInProcess(&description, "X", 0, nullptr, &bundle), paramErr);
    EXPECT_EQ(ZKBundleCreateInProcess(&description, "X", 0, factory, nullptr), paramErr);
}
