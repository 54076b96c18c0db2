// The listener registry: synchronous and queued delivery, the values passed, exclusion of the
// sender, notifications for every parameter, gestures and properties, disposal while a
// delivery is pending, and notifications from other threads.
#include "TestBundles.h"
#include "zkplatform/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// It is no real address, so nothing may follow it; the registry can only test it for null.
const auto kRunLoop = reinterpret_cast<CFRunLoopRef>(0x1); // any non-null run loop queues

// One delivery as a callback saw it. The object is the pointer given at registration, which tells
// apart several registrations of the same listener.
struct Heard {
    void* object;
    AudioUnitParameterID id;
    UInt32 type;
    AudioUnitParameterValue value;
};

// The user data of a listener. Callbacks reach it through a raw pointer, so it must stay alive for
// as long as a delivery can still run.
struct Ear {
    // Needed because a synchronous delivery runs on the notifying thread, which need not be the
    // thread that calls take.
    std::mutex mutex;
    std::vector<Heard> heard;
    // Hands over the record and leaves it empty, so each check sees only what arrived since the
    // previous one.
    std::vector<Heard> take() {
        std::lock_guard lock(mutex);
        return std::exchange(heard, {});
    }
};

// This callback is told no event type, so it records the value change itself and both kinds of
// listener can be compared in the same form.
void onParameter(void* ear, void* object, const AudioUnitParameter* p, AudioUnitParameterValue v) {
    auto* e = static_cast<Ear*>(ear);
    std::lock_guard lock(e->mutex);
    e->heard.push_back({object, p->mParameterID, kAudioUnitEvent_ParameterValueChange, v});
}

void onEvent(void* ear, void* object, const AudioUnitEvent* event, UInt64,
             AudioUnitParameterValue v) {
    auto* e = static_cast<Ear*>(ear);
    std::lock_guard lock(e->mutex);
    // mArgument is a union and mEventType says which member is filled. Gestures and value changes
    // carry a parameter; only a property change carries a property.
    const AudioUnitParameterID id = event->mEventType == kAudioUnitEvent_PropertyChange
                                        ? event->mArgument.mProperty.mPropertyID
                                        : event->mArgument.mParameter.mParameterID;
    e->heard.push_back({object, id, event->mEventType, v});
}

// Gives each test one open unit, and keeps the listeners made through its helpers for disposal at
// the end.
class Listeners : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what earlier tests may have left queued. Several tests compare the result of
        // ZKMainQueueDrain with an exact count, which leftovers would raise.
        ZKMainQueueDrainFor(1.0);
        ASSERT_EQ(ZKBundleOpen(FAKE_BUNDLE_DIR, &bundle), noErr) << ZKBundleLastError();
        ASSERT_EQ(AudioComponentInstanceNew(bundle, &unit), noErr);
    }
    // The order matters. The ears are locals of the test body and already gone, so the listeners
    // are disposed of first; deliveries still queued are then dropped when the queue is drained.
    // Draining first would let them write into dead ears.
    void TearDown() override {
        for (auto l : made)
            AUListenerDispose(l);
        ZKMainQueueDrainFor(1.0);
        AudioComponentInstanceDispose(unit);
        ZKBundleClose(bundle);
    }
    // A null run loop means delivery inside the notifying call, a non-null one delivery through
    // the main queue. The result belongs to the fixture, so a test must not dispose of it itself.
    AUParameterListenerRef parameterListener(Ear& ear, CFRunLoopRef runLoop) {
        AUParameterListenerRef l = nullptr;
        EXPECT_EQ(AUListenerCreate(onParameter, &ear, runLoop, nullptr, 0, &l), noErr);
        made.push_back(l);
        return l;
    }
    AUEventListenerRef eventListener(Ear& ear, CFRunLoopRef runLoop) {
        AUEventListenerRef l = nullptr;
        EXPECT_EQ(AUEventListenerCreate(onEvent, &ear, runLoop, nullptr, 0, 0, &l), noErr);
        made.push_back(l);
        return l;
    }
    // Parameters are identified by unit, id, scope and element together; the tests here vary
    // mostly the id.
    AudioUnitParameter param(AudioUnitParameterID id) const {
        return {unit, id, kAudioUnitScope_Global, 0};
    }
    // Fills the parameter member of the union, so it suits gestures and value changes. A property
    // event has to be filled by hand.
    static AudioUnitEvent event(UInt32 type, const AudioUnitParameter& p) {
        AudioUnitEvent e{};
        e.mEventType = type;
        e.mArgument.mParameter = p;
        return e;
    }

    ZKBundleRef bundle = nullptr;
    AudioUnit unit = nullptr;
    // Holds event listeners as well: both kinds share one handle type and one dispose call.
    std::vector<AUParameterListenerRef> made;
};

// A null run loop makes each delivery complete before the setting call returns, so the ear can be
// checked straight away.
TEST_F(Listeners, SynchronousListenerHearsTheValueTheUnitKept) {
    Ear ear;
    auto l = parameterListener(ear, nullptr);
    const auto p1 = param(1);
    ASSERT_EQ(AUListenerAddParameter(l, this, &p1), noErr);
    ASSERT_EQ(AUListenerAddParameter(l, this, &p1), noErr); // a second add changes nothing

    // A null listener and object name no sender, so nobody is left out. The set asks for 20 and
    // the listener hears 10, hence the value is read back from the unit and not copied from the
    // call.
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p1, 20.f, 0), noErr);
    auto heard = ear.take();
    // One delivery, although the parameter was added twice.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].object, this);
    EXPECT_EQ(heard[0].id, 1u);
    EXPECT_EQ(heard[0].value, 10.f); // the unit clamps to 0..10

    const auto p2 = param(2);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p2, 1.f, 0), noErr); // nobody listens to 2
    EXPECT_TRUE(ear.take().empty());

    // A refused set is reported and notifies nobody.
    auto outOfScope = p1;
    outOfScope.mScope = kAudioUnitScope_Input;
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &outOfScope, 1.f, 0), kAudioUnitErr_InvalidScope);
    EXPECT_TRUE(ear.take().empty());

    EXPECT_EQ(AUListenerRemoveParameter(l, this, &p1), noErr);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p1, 2.f, 0), noErr);
    EXPECT_TRUE(ear.take().empty());
}

// Sets 3 and then 4 before draining. The two notifications are not merged, but each reads the unit
// only when it is delivered.
TEST_F(Listeners, QueuedListenerHearsOnlyWhenTheMainQueueIsDrained) {
    Ear ear;
    auto l = parameterListener(ear, kRunLoop);
    const auto p0 = param(0);
    ASSERT_EQ(AUListenerAddParameter(l, nullptr, &p0), noErr);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p0, 3.f, 0), noErr);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p0, 4.f, 0), noErr);
    EXPECT_TRUE(ear.take().empty());
    // The return value counts the deliveries that were run.
    EXPECT_EQ(ZKMainQueueDrain(), 2u);
    const auto heard = ear.take();
    ASSERT_EQ(heard.size(), 2u);
    // Values are read at delivery, so both report the latest.
    EXPECT_EQ(heard[0].value, 4.f);
    EXPECT_EQ(heard[1].value, 4.f);
}

// What is left out is the pair of listener and object, not everything that shares one of them.
TEST_F(Listeners, TheSenderIsLeftOut) {
    Ear a, b;
    auto la = parameterListener(a, nullptr);
    auto lb = parameterListener(b, nullptr);
    const auto p0 = param(0);
    int objectA = 0, otherObject = 0;
    // Three registrations for one parameter: la under two objects, and lb under the first of
    // these.
    AUListenerAddParameter(la, &objectA, &p0);
    AUListenerAddParameter(la, &otherObject, &p0);
    AUListenerAddParameter(lb, &objectA, &p0);

    EXPECT_EQ(AUParameterSet(la, &objectA, &p0, 5.f, 0), noErr);
    const auto heardA = a.take();
    ASSERT_EQ(heardA.size(), 1u); // the same listener under another object still hears
    EXPECT_EQ(heardA[0].object, &otherObject);
    EXPECT_EQ(b.take().size(), 1u);

    // Now lb with objectA is the sender, so both registrations of la hear it and lb hears nothing.
    EXPECT_EQ(AUParameterListenerNotify(lb, &objectA, &p0), noErr);
    EXPECT_EQ(a.take().size(), 2u);
    EXPECT_TRUE(b.take().empty());
}

// One notification with the wildcard id expands into a delivery for each parameter registered on
// that unit, each with its own id and current value.
TEST_F(Listeners, AnyParameterReachesEveryParameterOfThatUnitOnly) {
    AudioUnit other = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(bundle, &other), noErr);
    Ear ear, otherEar;
    auto l = parameterListener(ear, nullptr);
    auto lo = parameterListener(otherEar, nullptr);
    const auto p0 = param(0), p2 = param(2);
    // Same id, scope and element as p0, so only the unit keeps this registration out of the
    // wildcard.
    const AudioUnitParameter otherP0{other, 0, kAudioUnitScope_Global, 0};
    AUListenerAddParameter(l, nullptr, &p0);
    AUListenerAddParameter(l, nullptr, &p2);
    AUListenerAddParameter(lo, nullptr, &otherP0);
    // Sets the value directly on the unit, which notifies nobody: the ear later holds just the two
    // wildcard deliveries.
    AudioUnitSetParameter(unit, 2, kAudioUnitScope_Global, 0, 7.f, 0);

    const AudioUnitParameter all{unit, kAUParameterListener_AnyParameter, kAudioUnitScope_Global,
                                 0};
    EXPECT_EQ(AUParameterListenerNotify(nullptr, nullptr, &all), noErr);
    const auto heard = ear.take();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].id, 0u);
    EXPECT_EQ(heard[0].value, 0.f);
    EXPECT_EQ(heard[1].id, 2u);
    EXPECT_EQ(heard[1].value, 7.f);
    EXPECT_TRUE(otherEar.take().empty());
    EXPECT_EQ(AudioComponentInstanceDispose(other), noErr);
}

// An event listener hears a notification only if both the event type and its parameter or property
// were registered.
TEST_F(Listeners, EventListenersHearTheTypesTheyAskedFor) {
    Ear ear, parameterEar;
    auto l = eventListener(ear, nullptr);
    auto pl = parameterListener(parameterEar, nullptr);
    const auto p2 = param(2);
    const auto begin = event(kAudioUnitEvent_BeginParameterChangeGesture, p2);
    const auto end = event(kAudioUnitEvent_EndParameterChangeGesture, p2);
    const auto change = event(kAudioUnitEvent_ParameterValueChange, p2);
    AudioUnitEvent bypass{};
    bypass.mEventType = kAudioUnitEvent_PropertyChange;
    bypass.mArgument.mProperty = {unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0};
    // The cast gives all three pointers the same type, which the braced list needs: bypass is not
    // const, the other two are.
    for (const AudioUnitEvent* e : {&begin, &change, const_cast<const AudioUnitEvent*>(&bypass)})
        ASSERT_EQ(AUEventListenerAddEventType(l, nullptr, e), noErr);
    AUListenerAddParameter(pl, nullptr, &p2);
    // A parameter listener cannot take gesture or property events.
    EXPECT_EQ(AUEventListenerAddEventType(pl, nullptr, &begin), paramErr);

    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &begin), noErr);
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &end), noErr); // nobody asked for end
    // No event is sent by hand here: AUParameterSet raises the value change itself, and both
    // listeners get it.
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p2, 6.f, 0), noErr);
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &bypass), noErr);
    // Same event type and unit but another property id, so the registration for bypass must not
    // match.
    auto otherProperty = bypass;
    otherProperty.mArgument.mProperty.mPropertyID = kAudioUnitProperty_StreamFormat;
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &otherProperty), noErr);

    const auto heard = ear.take();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].type, kAudioUnitEvent_BeginParameterChangeGesture);
    EXPECT_EQ(heard[1].type, kAudioUnitEvent_ParameterValueChange);
    EXPECT_EQ(heard[1].value, 6.f);
    EXPECT_EQ(heard[2].type, kAudioUnitEvent_PropertyChange);
    EXPECT_EQ(heard[2].id, kAudioUnitProperty_BypassEffect);
    EXPECT_EQ(parameterEar.take().size(), 1u); // the value change only

    AudioUnitEvent bogus = begin;
    // A type the registry does not know is refused outright. A known type without a listener, such
    // as end above, still returns noErr.
    bogus.mEventType = 9;
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &bogus), paramErr);
    EXPECT_EQ(AUEventListenerAddEventType(l, nullptr, &bogus), paramErr);
    EXPECT_EQ(AUEventListenerRemoveEventType(l, nullptr, &begin), noErr);
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &begin), noErr);
    EXPECT_TRUE(ear.take().empty());
}

// AudioUnitGetParameter refuses such a handle, but the registry accepts it and uses it only to
// match registrations.
TEST_F(Listeners, UnitsTheRuntimeDidNotOpenAreKeysOnly) {
    Ear ear;
    auto l = parameterListener(ear, nullptr);
    long foreignRecord[4] = {};
    const AudioUnitParameter foreign{reinterpret_cast<AudioUnit>(foreignRecord), 1,
                                     kAudioUnitScope_Global, 0};
    AUListenerAddParameter(l, nullptr, &foreign);
    // No unit keeps the value, so the delivery passes on the 2.5 from the call. It is not
    // remembered either: the plain notification that follows reports 0.
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &foreign, 2.5f, 0), noErr);
    EXPECT_EQ(AUParameterListenerNotify(nullptr, nullptr, &foreign), noErr);
    const auto heard = ear.take();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].value, 2.5f); // the value that was set
    EXPECT_EQ(heard[1].value, 0.f);  // nobody to ask
}

TEST_F(Listeners, DisposingWithADeliveryPendingIsSafe) {
    Ear ear;
    AUParameterListenerRef l = nullptr;
    // Created without the helper, because the test disposes of it and TearDown would otherwise do
    // so again.
    ASSERT_EQ(AUListenerCreate(onParameter, &ear, kRunLoop, nullptr, 0, &l), noErr);
    const auto p0 = param(0);
    AUListenerAddParameter(l, nullptr, &p0);
    EXPECT_EQ(AUParameterListenerNotify(nullptr, nullptr, &p0), noErr);
    EXPECT_EQ(AUListenerDispose(l), noErr);
    // The queued entry still runs and is counted, but it finds its listener gone and calls nobody.
    EXPECT_EQ(ZKMainQueueDrain(), 1u);
    EXPECT_TRUE(ear.take().empty());
    // Disposal makes the handle unknown, so later calls with it are refused.
    EXPECT_EQ(AUListenerDispose(l), paramErr);
    EXPECT_EQ(AUListenerAddParameter(l, nullptr, &p0), paramErr);
}

// The callback needs the listener's own handle, so AUListenerCreate writes it straight into self
// before any notification can arrive.
struct SelfDisposer {
    AUParameterListenerRef self = nullptr;
    int calls = 0;
};

// Disposal happens inside a delivery. A registry that held an ordinary lock across the callback
// would deadlock here.
TEST_F(Listeners, AListenerMayDisposeItselfWhileBeingCalled) {
    SelfDisposer d;
    ASSERT_EQ(AUListenerCreate(
                  [](void* ref, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
                      auto* me = static_cast<SelfDisposer*>(ref);
                      ++me->calls;
                      AUListenerDispose(me->self);
                  },
                  &d, nullptr, nullptr, 0, &d.self),
              noErr);
    const auto p0 = param(0), p1 = param(1);
    AUListenerAddParameter(d.self, nullptr, &p0);
    AUListenerAddParameter(d.self, nullptr, &p1);
    // The wildcard matches both registrations, so two deliveries are due when the first one
    // disposes of the listener.
    const AudioUnitParameter all{unit, kAUParameterListener_AnyParameter, 0, 0};
    EXPECT_EQ(AUParameterListenerNotify(nullptr, nullptr, &all), noErr);
    EXPECT_EQ(d.calls, 1); // disposed after the first, so the second delivery is dropped
}

// With a run loop, the notifying threads only queue. The callbacks run on the thread that drains,
// so 4 threads with 100 notifications each leave 400 deliveries waiting.
TEST_F(Listeners, NotificationsFromOtherThreadsArriveOnTheMainQueue) {
    Ear ear;
    auto l = parameterListener(ear, kRunLoop);
    const auto p0 = param(0);
    AUListenerAddParameter(l, nullptr, &p0);
    constexpr int kThreads = 4, kEach = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < kEach; ++k)
                AUParameterListenerNotify(nullptr, nullptr, &p0);
        });
    // All threads must have finished before the drain, or the count of 400 would not be reliable.
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(ear.take().empty());
    EXPECT_EQ(ZKMainQueueDrain(), static_cast<unsigned long>(kThreads * kEach));
    EXPECT_EQ(ear.take().size(), static_cast<size_t>(kThreads * kEach));
}

// Both create calls need a callback, and creation needs somewhere to put the handle; null user
// data is accepted.
TEST(ListenerRegistry, NullArguments) {
    AUParameterListenerRef l = nullptr;
    EXPECT_EQ(AUListenerCreate(nullptr, nullptr, nullptr, nullptr, 0, &l), paramErr);
    EXPECT_EQ(AUListenerCreate(onParameter, nullptr, nullptr, nullptr, 0, nullptr), paramErr);
    EXPECT_EQ(AUEventListenerCreate(nullptr, nullptr, nullptr, nullptr, 0, 0, &l), paramErr);
    EXPECT_EQ(AUListenerDispose(nullptr), paramErr);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, nullptr, 0, 0), paramErr);
    EXPECT_EQ(AUParameterListenerNotify(nullptr, nullptr, nullptr), paramErr);
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, nullptr), paramErr);
    ASSERT_EQ(AUListenerCreate(onParameter, nullptr, nullptr, nullptr, 0, &l), noErr);
    EXPECT_EQ(AUListenerAddParameter(l, nullptr, nullptr), paramErr);
    EXPECT_EQ(AUEventListenerAddEventType(l, nullptr, nullptr), paramErr);
    // A valid address that is not a listener must be refused as unknown, without being read as
    // one.
    long notAListener = 0;
    EXPECT_EQ(AUListenerDispose(reinterpret_cast<AUParameterListenerRef>(&notAListener)), paramErr);
    EXPECT_EQ(AUListenerDispose(l), noErr);
}

} // namespace

namespace {

// Listeners come and go on one thread while others notify: the registry's own records must
// stay sound (the sanitizer build watches) and every call returns noErr. A synchronous delivery
// may legitimately race past a disposal, so the ears live until the notifiers are done.
TEST_F(Listeners, CreatingAndDisposingWhileOtherThreadsNotify) {
    const auto p0 = param(0);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // The listeners keep raw pointers to the ears. Holding each through a unique_ptr keeps its
    // address fixed while the vector grows.
    std::vector<std::unique_ptr<Ear>> ears;
    std::vector<std::thread> notifiers;
    // Two threads notify without pause until stop is set, so every step of the loop below can fall
    // in the middle of a notification.
    for (int t = 0; t < 2; ++t)
        notifiers.emplace_back([&] {
            while (!stop.load())
                if (AUParameterListenerNotify(nullptr, nullptr, &p0) != noErr) ++failures;
        });
    for (int k = 0; k < 300; ++k) {
        ears.push_back(std::make_unique<Ear>());
        AUParameterListenerRef l = nullptr;
        // Odd rounds make a queued listener and even rounds a synchronous one, 150 of each.
        ASSERT_EQ(AUListenerCreate(onParameter, ears.back().get(), k % 2 ? kRunLoop : nullptr,
                                   nullptr, 0, &l),
                  noErr);
        EXPECT_EQ(AUListenerAddParameter(l, nullptr, &p0), noErr);
        // Runs deliveries while the listener still exists; the drain after the disposal covers the
        // ones that arrive too late.
        ZKMainQueueDrain();
        EXPECT_EQ(AUListenerDispose(l), noErr);
        ZKMainQueueDrain(); // queued deliveries for the disposed listener are dropped
    }
    stop = true;
    // Once the threads are joined no synchronous delivery can still be running, so the ears may go
    // and the failure count is final.
    for (auto& t : notifiers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    ZKMainQueueDrain();
}

} // namespace
