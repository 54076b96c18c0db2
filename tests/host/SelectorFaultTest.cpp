// Every selector stands behind the exception barrier. An allocation failure forced at each
// allocation a selector makes comes back as memFullErr (or the call copes and succeeds), never
// as an exception or a crash, and the unit stays usable; a record whose Open failed refuses
// every selector.
#include "AllocationTrap.h"
#include "CFHelpers.h"
#include "Harness.h"
#include "ProbeUnits.h"

#include <functional>

namespace zk::test {
namespace {

// Sweeps a table of selector calls, repeating each on a new unit with allocation 0, 1, 2 and so on
// made to fail, until a run ends before the chosen allocation is reached. Setup runs before
// trap::FailAt is armed and the results are checked after it has gone, so the failure falls inside
// the call under test. Open is swept separately, because it has to work on a bare plug-in record.
// The last test uses a unit whose Open fails and expects one fixed error from the selectors that
// follow.
constexpr AudioUnitScope G = kAudioUnitScope_Global, Out = kAudioUnitScope_Output;
using Unit = Host<PresetUnit>; // factory presets and the lock: parameter 2 forces parameter 1

// Host callbacks that allocate nothing themselves, so every failure is the unit's own.
int heardProperties = 0;
void onProperty(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    ++heardProperties;
}
// A second function, distinct from onProperty, so the removal cases can name one listener and
// leave the other registered.
void onProperty2(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {}
int heardParameters = 0;
void onParameter(void*, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
    ++heardParameters;
}
// Fills each buffer with frames zeros. It expects non-interleaved float buffers whose mData is
// already set.
OSStatus silence(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                 AudioBufferList* list) {
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
        for (UInt32 i = 0; i < frames; ++i)
            static_cast<float*>(list->mBuffers[c].mData)[i] = 0.0f;
    return noErr;
}
// Does nothing but return success; it is there so that a render has a notification to send.
OSStatus onRender(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                  AudioBufferList*) {
    return noErr;
}

// Serves as setup for the Uninitialize, MaximumFramesPerSlice, Reset and Render cases. It runs
// before the trap is armed, so what it allocates is not counted in the sweep.
void prepareToRender(Unit& host) {
    prepareStereo(host, 512, {&silence, nullptr});
}

// Reads a property and gives back the references that came with it, since the sweep repeats each
// getter many times and would otherwise pile them up. On an error nothing is released, because no
// value was handed over.
template <typename V> OSStatus getAndRelease(Unit& host, AudioUnitPropertyID id, UInt32 element) {
    V value{};
    const OSStatus s = host.getValue(id, G, element, value);
    if (s == noErr) {
        if constexpr (std::is_same_v<V, AUPreset>) {
            // AUPreset is a plain struct; the name is the one reference in it.
            CFRelease(value.presetName);
        } else if constexpr (std::is_same_v<V, AudioUnitCocoaViewInfo>) {
            // The view info carries two references, the bundle location and the class name, and
            // both belong to the caller.
            CFRelease(value.mCocoaAUViewBundleLocation);
            CFRelease(value.mCocoaAUViewClass[0]);
        } else {
            // For the remaining types the value is itself the reference, either a property list or
            // an array.
            CFRelease(value);
        }
    }
    return s;
}

// One row of the sweep. setup runs with allocation working normally, and call runs under the trap
// and then once more on the same unit, so call must be repeatable without a new setup.
struct Case {
    const char* selector;
    std::function<void(Unit&)> setup;
    std::function<OSStatus(Unit&)> call;
};

// An exception that gets out is recorded as a failure and turned into 1. That is neither noErr nor
// memFullErr, so the status check in the sweep fails too.
OSStatus callCatching(const Case& c, Unit& host) {
    try {
        return c.call(host);
    } catch (...) {
        ADD_FAILURE() << c.selector << ": an exception crossed the C boundary";
        return 1;
    }
}

TEST(SelectorFaults, AnAllocationFailureInsideAnySelectorIsAnErrorCode) {
    CFPropertyListRef saved = nullptr;
    {
        // The state is saved from a MusicEffect unit because the units in the sweep have that
        // type, and a restore refuses a header with another one. The saved state outlives this
        // unit.
        Unit source(kAudioUnitType_MusicEffect);
        ASSERT_EQ(source.getValue(kAudioUnitProperty_ClassInfo, G, 0, saved), noErr);
    }
    CF savedState(saved);
    CF userName(cfstr("Mine"));
    const AudioTimeStamp ts{};
    Buffers io(2, 512);
    AUParameterListenerRef listener = nullptr;
    ASSERT_EQ(AUListenerCreate(&onParameter, nullptr, nullptr, nullptr, 0.0f, &listener), noErr);

    const auto none = [](Unit&) {};
    // Some of the lambdas capture by reference and use listener, saved, userName, ts and io, so
    // these have to live as long as the table.
    const std::vector<Case> cases = {
        {"Initialize", none, [](Unit& h) { return h.initialize(); }},
        {"Uninitialize", prepareToRender, [](Unit& h) { return h.uninitialize(); }},
        {"GetPropertyInfo", none,
         [](Unit& h) {
             UInt32 size = 0;
             Boolean writable = false;
             return h.info(kAudioUnitProperty_ClassInfo, G, 0, &size, &writable);
         }},
        {"GetProperty ClassInfo", none,
         [](Unit& h) {
             return getAndRelease<CFPropertyListRef>(h, kAudioUnitProperty_ClassInfo, 0);
         }},
        {"GetProperty ParameterValueStrings", none,
         [](Unit& h) {
             // For this property the element is a parameter ID, so 2 asks for the value names of
             // parameter 2.
             return getAndRelease<CFArrayRef>(h, kAudioUnitProperty_ParameterValueStrings, 2);
         }},
        {"GetProperty FactoryPresets", none,
         [](Unit& h) {
             return getAndRelease<CFArrayRef>(h, kAudioUnitProperty_FactoryPresets, 0);
         }},
        {"GetProperty PresentPreset", none,
         [](Unit& h) { return getAndRelease<AUPreset>(h, kAudioUnitProperty_PresentPreset, 0); }},
        {"GetProperty CocoaUI", none,
         [](Unit& h) {
             return getAndRelease<AudioUnitCocoaViewInfo>(h, kAudioUnitProperty_CocoaUI, 0);
         }},
        {"SetProperty ClassInfo",
         [&](Unit& h) {
             // Listening to any parameter, and to the present preset, gives the restore someone to
             // notify, so the sweep also covers its notifications.
             const AudioUnitParameter all{h.instance(), kAUParameterListener_AnyParameter, G, 0};
             AUListenerAddParameter(listener, nullptr, &all);
             h.addListener(kAudioUnitProperty_PresentPreset, &onProperty, nullptr);
         },
         [&](Unit& h) { return h.setValue(kAudioUnitProperty_ClassInfo, G, 0, saved); }},
        {"SetProperty StreamFormat",
         [](Unit& h) { h.addListener(kAudioUnitProperty_StreamFormat, &onProperty, nullptr); },
         [](Unit& h) { return h.setFormat(Out, 96000, 1); }},
        {"SetProperty MaximumFramesPerSlice", prepareToRender,
         [](Unit& h) {
             return h.setValue(kAudioUnitProperty_MaximumFramesPerSlice, G, 0, UInt32{1024});
         }},
        {"SetProperty BypassEffect",
         [](Unit& h) { h.addListener(kAudioUnitProperty_BypassEffect, &onProperty, nullptr); },
         [](Unit& h) { return h.setValue(kAudioUnitProperty_BypassEffect, G, 0, UInt32{1}); }},
        {"SetProperty PresentPreset",
         [&](Unit& h) {
             const AudioUnitParameter all{h.instance(), kAUParameterListener_AnyParameter, G, 0};
             AUListenerAddParameter(listener, nullptr, &all);
         },
         [&](Unit& h) {
             // Number 1 is a factory preset, so this loads values and does not just store a name.
             return h.setValue(kAudioUnitProperty_PresentPreset, G, 0,
                               AUPreset{1, static_cast<CFStringRef>(userName.ref)});
         }},
        {"GetParameter", none,
         [](Unit& h) {
             Float32 v = 0;
             return h.getParam(0, G, &v);
         }},
        {"SetParameter", [](Unit& h) { h.setParam(1, 3.0f); },
         [](Unit& h) {
             const OSStatus s = h.setParam(2, 1.0f); // the lock zeroes parameter 1 and tells
             // Undoes the change, so the repeated call again finds a nonzero parameter 1 to lock.
             // Parameter 2 goes first, because parameter 1 is forced to 0 while it is on. The
             // status returned is that of the first call alone.
             h.setParam(2, 0.0f);
             h.setParam(1, 3.0f);
             return s;
         }},
        {"ScheduleParameters", [](Unit& h) { h.setParam(1, 3.0f); },
         [](Unit& h) {
             // The zeroed fields already mean global scope, element 0 and no frame offset, so just
             // the parameter, type and value are filled in.
             AudioUnitParameterEvent e{};
             e.parameter = 2;
             e.eventType = kParameterEvent_Immediate;
             e.eventValues.immediate.value = 1.0f;
             using Fn = OSStatus (*)(void*, const AudioUnitParameterEvent*, UInt32);
             const OSStatus s = h.call<Fn>(kAudioUnitScheduleParametersSelect, &e, UInt32{1});
             h.setParam(2, 0.0f);
             h.setParam(1, 3.0f);
             return s;
         }},
        {"Reset", prepareToRender, [](Unit& h) { return h.reset(); }},
        {"AddPropertyListener",
         [](Unit& h) { h.addListener(kAudioUnitProperty_BypassEffect, &onProperty, nullptr); },
         [](Unit& h) { return h.addListener(kAudioUnitProperty_BypassEffect, &onProperty2, &h); }},
        {"RemovePropertyListener",
         [](Unit& h) {
             h.addListener(kAudioUnitProperty_BypassEffect, &onProperty, nullptr);
             h.addListener(kAudioUnitProperty_BypassEffect, &onProperty2, &h);
         },
         [](Unit& h) { return h.removeListener(kAudioUnitProperty_BypassEffect, &onProperty2); }},
        {"RemovePropertyListenerWithUserData",
         [](Unit& h) {
             h.addListener(kAudioUnitProperty_BypassEffect, &onProperty, nullptr);
             h.addListener(kAudioUnitProperty_BypassEffect, &onProperty2, &h);
         },
         [](Unit& h) {
             // Passes &h, the user data that onProperty2 was added with, since this selector
             // matches on the function and the user data together.
             return h.removeListener(kAudioUnitProperty_BypassEffect, &onProperty2, &h);
         }},
        {"Render",
         [](Unit& h) {
             prepareToRender(h);
             // With a notification registered, the sweep covers a render that also has to call it.
             h.addRenderNotify(&onRender, nullptr);
         },
         [&](Unit& h) {
             h.midi(0x90, 60, 100, 100); // the probe records segments and events: it allocates
             // The note sent at offset 100 falls inside these 256 frames, so the render has an
             // event to handle partway through.
             return h.render(nullptr, &ts, 0, 256, io.list());
         }},
        {"AddRenderNotify", none, [](Unit& h) { return h.addRenderNotify(&onRender, &h); }},
        {"RemoveRenderNotify", [](Unit& h) { h.addRenderNotify(&onRender, &h); },
         [](Unit& h) { return h.removeRenderNotify(&onRender, &h); }},
        {"MIDIEvent", none, [](Unit& h) { return h.midi(0x90, 60, 100, 0); }},
        {"SysEx", none,
         [](Unit& h) {
             using Fn = OSStatus (*)(void*, const UInt8*, UInt32);
             // A short complete message: the start byte F0, one data byte and the end byte F7.
             const UInt8 msg[3] = {0xF0, 1, 0xF7};
             return h.call<Fn>(kMusicDeviceSysExSelect, msg, UInt32{3});
         }},
    };

    for (const Case& c : cases) {
        long failures = 0;
        // A call that makes three allocations is run with n = 0, 1 and 2 failing; with n = 3 the
        // trap is not reached and the loop ends with failures at 3.
        for (long n = 0;; ++n) {
            // Stops the test if the trap is still being reached after 500 runs, where the loop
            // would otherwise have no end.
            ASSERT_LT(n, 500) << c.selector;
            // A new unit for each n, so the state left by one failure does not affect the next
            // run.
            Unit host(kAudioUnitType_MusicEffect);
            c.setup(host);
            OSStatus status = noErr;
            bool reached = false;
            {
                // The inner block ends the trap before the checks below, which may allocate
                // themselves. reached has to be read while the trap still exists.
                const trap::FailAt fail(n);
                status = callCatching(c, host);
                reached = fail.reached();
            }
            // No allocation failed in this run, so the call was an ordinary one and has to
            // succeed.
            if (!reached) {
                EXPECT_EQ(status, noErr) << c.selector;
                break;
            }
            ++failures;
            EXPECT_TRUE(status == noErr || status == memFullErr)
                << c.selector << ", allocation " << n << " failing: " << status;
            // The same unit is called again, now without a trap, to show that the failure left it
            // in working order.
            EXPECT_EQ(callCatching(c, host), noErr) << c.selector << ": usable again after " << n;
            // The listener is shared by the whole sweep while this unit ends with the pass, so its
            // registration is taken off here. The status is ignored, because just two of the cases
            // add one.
            const AudioUnitParameter all{host.instance(), kAUParameterListener_AnyParameter, G, 0};
            AUListenerRemoveParameter(listener, nullptr, &all);
        }
        // Puts the number of failed allocations per selector into the test report.
        RecordProperty(c.selector, static_cast<int>(failures));
    }
    AUListenerDispose(listener);
}

TEST(SelectorFaults, OpenReportsAnAllocationFailureAndLeaksNothing) {
    const AudioComponentDescription d = describe(kAudioUnitType_MusicEffect);
    for (long n = 0;; ++n) {
        ASSERT_LT(n, 500);
        // The factory is called before the trap is armed, so the failures counted here belong to
        // Open alone.
        AudioComponentPlugInInterface* plugin = Dispatch<PresetUnit>::Factory(&d);
        ASSERT_NE(plugin, nullptr);
        // Its address is passed as the component instance; there is no real component behind it.
        int tag = 0;
        OSStatus status = noErr;
        bool reached = false;
        {
            const trap::FailAt fail(n);
            status = plugin->Open(plugin, reinterpret_cast<AudioComponentInstance>(&tag));
            reached = fail.reached();
        }
        // Stricter than the sweep above: Open may not cope with a failed allocation and report
        // success, it must return memFullErr.
        EXPECT_EQ(status, reached ? memFullErr : noErr) << "allocation " << n;
        // A unit exists exactly when Open succeeded.
        EXPECT_EQ(Dispatch<PresetUnit>::instanceOf(plugin) == nullptr, reached);
        // Close runs after a failed Open too, and before the break, so the record of the last,
        // successful pass is closed as well.
        EXPECT_EQ(plugin->Close(plugin), noErr);
        if (!reached) break;
    }
}

TEST(SelectorFaults, ARecordWhoseOpenFailedRefusesEverySelector) {
    // The record is kept although its Open failed, which is what lets the selectors below be
    // called on it.
    Host<ThrowingUnit> host(kAudioUnitType_MusicEffect);
    ASSERT_EQ(host.openStatus, memFullErr);
    // Real variables for the getters, so that a null output pointer is not what causes their
    // error.
    UInt32 size = 0, word = 1;
    Boolean writable = false;
    Float32 value = 0;
    Buffers io(2, 64);
    const AudioTimeStamp ts{};
    AudioUnitParameterEvent event{};
    using Schedule = OSStatus (*)(void*, const AudioUnitParameterEvent*, UInt32);
    using SysEx = OSStatus (*)(void*, const UInt8*, UInt32);
    // The selectors are called while the array is being filled, one after another in the order
    // listed; the loop afterwards only compares the stored results.
    const struct {
        const char* selector;
        OSStatus status;
    } calls[] = {
        {"Initialize", host.initialize()},
        {"Uninitialize", host.uninitialize()},
        {"GetPropertyInfo", host.info(kAudioUnitProperty_Latency, G, 0, &size, &writable)},
        {"GetProperty", host.getValue(kAudioUnitProperty_BypassEffect, G, 0, word)},
        {"SetProperty", host.setValue(kAudioUnitProperty_BypassEffect, G, 0, word)},
        {"GetParameter", host.getParam(0, G, &value)},
        {"SetParameter", host.setParam(0, 1.0f)},
        {"ScheduleParameters",
         host.call<Schedule>(kAudioUnitScheduleParametersSelect, &event, UInt32{1})},
        {"Reset", host.reset()},
        {"AddPropertyListener", host.addListener(21, &onProperty, nullptr)},
        {"RemovePropertyListener", host.removeListener(21, &onProperty)},
        {"RemovePropertyListenerWithUserData", host.removeListener(21, &onProperty, nullptr)},
        {"Render", host.render(nullptr, &ts, 0, 64, io.list())},
        {"AddRenderNotify", host.addRenderNotify(&onRender, nullptr)},
        {"RemoveRenderNotify", host.removeRenderNotify(&onRender, nullptr)},
        {"MIDIEvent", host.midi(0x90, 1, 1, 0)},
        {"SysEx", host.call<SysEx>(kMusicDeviceSysExSelect, nullptr, UInt32{0})},
    };
    // The answer is paramErr, not the memFullErr that Open returned, so the cause of the failure
    // is reported once, by Open.
    for (const auto& c : calls)
        EXPECT_EQ(c.status, paramErr) << c.selector;
}

} // namespace
} // namespace zk::test
