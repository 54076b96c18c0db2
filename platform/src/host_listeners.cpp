// The process-wide parameter and event listener registry.
//
// Listeners subscribe to events: AUListenerAddParameter is a subscription to value changes of
// one parameter. A notification picks its targets under the registry lock, then calls them
// outside it: at once for listeners made without a run loop, through the main queue for the
// others. A queued delivery holds a weak reference, so a listener disposed in between is
// simply skipped. Values are read at delivery time, so a queued listener sees the latest.
#include "host_runtime.h"
#include "zkplatform/Dispatch.h"

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// What a listener handle points at. It is allocated apart from the Listener, so queued deliveries
// can keep the Listener alive after the handle is freed.
struct AUListenerBase {
    UInt64 id; // the handle only carries the key into the registry
};

namespace {

struct Subscription {
    // Opaque to this code: it is compared to tell subscriptions apart and passed back to the
    // callback.
    void* object;
    AudioUnitEvent event;
};

struct Listener {
    AUListenerBase* handle = nullptr;
    AUParameterListenerProc parameterProc = nullptr; // exactly one of the two procs is set
    AUEventListenerProc eventProc = nullptr;
    void* userData = nullptr;
    bool queued = false; // made with a run loop: deliver through the main queue
    // Cleared by AUListenerDispose, so a delivery that has already locked its weak reference still
    // sees that the listener is gone.
    std::atomic<bool> alive{true};
    std::vector<Subscription> subscriptions; // guarded by the registry mutex
};

struct Registry {
    std::mutex mutex;
    // Ids count up and are not reused, so map order is creation order and notify reaches older
    // listeners first.
    UInt64 nextId = 1;
    std::map<UInt64, std::shared_ptr<Listener>> listeners; // creation order
};

Registry& registry() {
    static auto* r = new Registry; // outlives static destructors that may still notify
    return *r;
}

// The registered listener behind a handle, or null; compares handles without touching them.
std::shared_ptr<Listener> findLocked(Registry& r, AUListenerBase* handle) {
    if (!handle) return nullptr;
    // The scan compares addresses because a stale handle may point at freed memory; looking it up
    // by handle->id would have to read that memory.
    for (auto& [id, listener] : r.listeners)
        if (listener->handle == handle) return listener;
    return nullptr;
}

bool sameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b) {
    return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID &&
           a.mScope == b.mScope && a.mElement == b.mElement;
}

// Exact equality, used to find a subscription again. The event type decides which member of the
// argument is meaningful, so it is compared first. A wildcard parameter ID equals only another
// wildcard here; matches() is what widens it.
bool sameEvent(const AudioUnitEvent& a, const AudioUnitEvent& b) {
    if (a.mEventType != b.mEventType) return false;
    if (a.mEventType == kAudioUnitEvent_PropertyChange) {
        const auto& pa = a.mArgument.mProperty;
        const auto& pb = b.mArgument.mProperty;
        return pa.mAudioUnit == pb.mAudioUnit && pa.mPropertyID == pb.mPropertyID &&
               pa.mScope == pb.mScope && pa.mElement == pb.mElement;
    }
    return sameParameter(a.mArgument.mParameter, b.mArgument.mParameter);
}

bool isParameterEvent(AudioUnitEventType type) {
    return type == kAudioUnitEvent_ParameterValueChange ||
           type == kAudioUnitEvent_BeginParameterChangeGesture ||
           type == kAudioUnitEvent_EndParameterChangeGesture;
}

// Whether a subscription hears a notification, and the event it is told about: a
// notification for every parameter of a unit reaches each subscribed parameter of that unit
// under the subscriber's own parameter.
bool matches(const AudioUnitEvent& subscribed, const AudioUnitEvent& sent, AudioUnitEvent& told) {
    if (subscribed.mEventType != sent.mEventType) return false;
    // Property events have no wildcard, so they must agree in full.
    if (!isParameterEvent(sent.mEventType)) {
        told = sent;
        return sameEvent(subscribed, sent);
    }
    const auto& s = subscribed.mArgument.mParameter;
    const auto& n = sent.mArgument.mParameter;
    if (s.mAudioUnit != n.mAudioUnit) return false;
    told = sent;
    // Sent for the whole unit: scope and element are ignored, and a subscriber to parameter 5 is
    // told about 5, so valueFor can read a real value for it.
    if (n.mParameterID == kAUParameterListener_AnyParameter) {
        told.mArgument.mParameter = s;
        return true;
    }
    // The reverse case: a subscriber to any parameter hears a change of parameter 5 as parameter
    // 5, whatever its scope and element.
    if (s.mParameterID == kAUParameterListener_AnyParameter) return true;
    return sameParameter(s, n);
}

// Nanoseconds on the monotonic clock, which does not jump when the wall clock is set: 2 s and 5 ns
// give 2000000005.
UInt64 hostTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<UInt64>(now.tv_sec) * 1000000000u + static_cast<UInt64>(now.tv_nsec);
}

// One callback still to be made. It holds all the call needs except the current value, so it can
// wait in the main queue without the registry.
struct Delivery {
    std::weak_ptr<Listener> listener;
    void* object;
    AudioUnitEvent event;
    UInt64 hostTime;
    bool hasFallback; // a value to report when the unit cannot be asked
    AudioUnitParameterValue fallback;
};

// Asks the unit first and falls back only if that fails. A wildcard names no single parameter to
// read, and a unit that is no longer open does not resolve; both give the fallback, or 0 without
// one. Property events carry no value and report 0.
AudioUnitParameterValue valueFor(const Delivery& d) {
    if (!isParameterEvent(d.event.mEventType)) return 0;
    const auto& p = d.event.mArgument.mParameter;
    AudioUnitParameterValue value = 0;
    if (p.mParameterID != kAUParameterListener_AnyParameter &&
        zk::platform::resolveInstance(p.mAudioUnit) &&
        AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value) == noErr)
        return value;
    return d.hasFallback ? d.fallback : 0;
}

void deliverNow(const Delivery& d) {
    // The locked reference keeps the Listener in memory until the callback returns, even if the
    // callback disposes its own listener.
    const auto listener = d.listener.lock();
    if (!listener || !listener->alive.load(std::memory_order_acquire)) return;
    const AudioUnitParameterValue value = valueFor(d);
    if (listener->eventProc)
        listener->eventProc(listener->userData, d.object, &d.event, d.hostTime, value);
    else
        listener->parameterProc(listener->userData, d.object, &d.event.mArgument.mParameter, value);
}

// Takes ownership of the Delivery that notify allocated; the unique_ptr frees it even when the
// listener is gone and no callback is made.
void deliverQueued(void* context) {
    std::unique_ptr<Delivery> d(static_cast<Delivery*>(context));
    deliverNow(*d);
}

// Works in two passes: under the lock it gathers a Delivery for each matching subscription, then
// it carries them out unlocked. A listener with two matching subscriptions, say a wildcard and
// parameter 5, is called twice.
OSStatus notify(AUListenerBase* sendingListener, void* sendingObject, const AudioUnitEvent& event,
                bool hasFallback, AudioUnitParameterValue fallback) {
    std::vector<Delivery> deliveries;
    // Runs parallel to deliveries: entry k says whether delivery k goes through the main queue.
    std::vector<bool> queued;
    const UInt64 now = hostTimeNow();
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (auto& [id, listener] : r.listeners) {
            for (const auto& sub : listener->subscriptions) {
                // Spares the sender its own echo. Listener and object must both match, so the same
                // listener still hears the change for its other objects, and a null sender skips
                // nobody.
                if (sendingListener && listener->handle == sendingListener &&
                    sub.object == sendingObject)
                    continue;
                AudioUnitEvent told{};
                if (!matches(sub.event, event, told)) continue;
                deliveries.push_back({listener, sub.object, told, now, hasFallback, fallback});
                queued.push_back(listener->queued);
            }
        }
    }
    // The lock is released by now. The mutex is not recursive, so a callback that adds, removes or
    // disposes listeners would deadlock if called while it was held.
    for (size_t k = 0; k < deliveries.size(); ++k) {
        if (queued[k])
            dispatch_async_f(dispatch_get_main_queue(), new Delivery(deliveries[k]), deliverQueued);
        else
            deliverNow(deliveries[k]);
    }
    return noErr;
}

// Shared by both create calls, which pass one proc and null for the other; deliverNow picks the
// callback by that. *out stays null on failure.
OSStatus create(AUParameterListenerProc parameterProc, AUEventListenerProc eventProc,
                void* userData, CFRunLoopRef runLoop, AUListenerBase** out) {
    if (!out) return paramErr;
    *out = nullptr;
    if (!parameterProc && !eventProc) return paramErr;
    auto listener = std::make_shared<Listener>();
    listener->parameterProc = parameterProc;
    listener->eventProc = eventProc;
    listener->userData = userData;
    listener->queued = runLoop != nullptr;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const UInt64 id = r.nextId++;
    // The unique_ptr owns the handle until the map has accepted the listener, so an emplace that
    // throws leaks nothing.
    auto handle = std::make_unique<AUListenerBase>(AUListenerBase{id});
    listener->handle = handle.get();
    r.listeners.emplace(id, listener);
    *out = handle.release(); // registered: AUListenerDispose frees it
    return noErr;
}

// Adds or removes by exact match on object and event, so the list holds no duplicates. Adding what
// is there and removing what is not both succeed without a change; only an unknown handle or an
// unsuitable event type gives paramErr.
OSStatus subscribe(AUListenerBase* handle, void* object, const AudioUnitEvent& event, bool add) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const auto listener = findLocked(r, handle);
    if (!listener) return paramErr;
    // A parameter listener can only be told about value changes.
    if (listener->parameterProc && event.mEventType != kAudioUnitEvent_ParameterValueChange)
        return paramErr;
    auto& subs = listener->subscriptions;
    for (auto it = subs.begin(); it != subs.end(); ++it) {
        if (it->object != object || !sameEvent(it->event, event)) continue;
        if (add) return noErr; // already there
        // Erasing invalidates the iterator, which is why the function returns at once.
        subs.erase(it);
        return noErr;
    }
    if (add) subs.push_back({object, event});
    return noErr;
}

AudioUnitEvent valueChangeOf(const AudioUnitParameter& parameter) {
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = parameter;
    return event;
}

// No exception crosses the C interface: out of memory, a call reports memFullErr.
template <typename F> OSStatus guard(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return memFullErr;
    }
}

} // namespace

extern "C" {

// The run loop only selects queued delivery, and the run loop mode and interval are ignored:
// notifications are not merged or thinned out.
OSStatus AUListenerCreate(AUParameterListenerProc proc, void* userData, CFRunLoopRef runLoop,
                          CFStringRef, Float32, AUParameterListenerRef* outListener) {
    return guard([&]() -> OSStatus {
        if (!proc) return paramErr;
        return create(proc, nullptr, userData, runLoop, outListener);
    });
}

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, CFRunLoopRef runLoop,
                               CFStringRef, Float32, Float32, AUEventListenerRef* outListener) {
    return guard([&]() -> OSStatus {
        if (!proc) return paramErr;
        return create(nullptr, proc, userData, runLoop, outListener);
    });
}

OSStatus AUListenerDispose(AUParameterListenerRef handle) {
    return guard([&]() -> OSStatus {
        // Declared outside the locked block, so if this is the last reference the Listener is
        // destroyed after the mutex is released.
        std::shared_ptr<Listener> listener;
        {
            auto& r = registry();
            std::lock_guard lock(r.mutex);
            listener = findLocked(r, handle);
            if (!listener) return paramErr;
            listener->alive.store(false, std::memory_order_release);
            // handle->id may be read here because findLocked has just shown the handle to be
            // registered. Once it is erased, a second dispose is refused before the handle is
            // touched.
            r.listeners.erase(handle->id);
        }
        delete handle;
        return noErr;
    });
}

OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object,
                                const AudioUnitParameter* parameter) {
    return guard([&]() -> OSStatus {
        if (!parameter) return paramErr;
        return subscribe(listener, object, valueChangeOf(*parameter), true);
    });
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object,
                                   const AudioUnitParameter* parameter) {
    return guard([&]() -> OSStatus {
        if (!parameter) return paramErr;
        return subscribe(listener, object, valueChangeOf(*parameter), false);
    });
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object,
                                     const AudioUnitEvent* event) {
    return guard([&]() -> OSStatus {
        // Types past kAudioUnitEvent_PropertyChange are refused, since sameEvent would read their
        // argument as a parameter.
        if (!event || event->mEventType > kAudioUnitEvent_PropertyChange) return paramErr;
        return subscribe(listener, object, *event, true);
    });
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event) {
    return guard([&]() -> OSStatus {
        if (!event || event->mEventType > kAudioUnitEvent_PropertyChange) return paramErr;
        return subscribe(listener, object, *event, false);
    });
}

// Sets the value, then tells the listeners, in that order so that a delivery reading the unit
// finds the new value. If the unit refuses the value, nobody is notified.
OSStatus AUParameterSet(AUParameterListenerRef sendingListener, void* sendingObject,
                        const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                        UInt32 bufferOffsetInFrames) {
    return guard([&]() -> OSStatus {
        if (!parameter) return paramErr;
        // A unit that does not resolve to an open instance is not set, yet listeners are still
        // told, with `value` as the fallback.
        if (zk::platform::resolveInstance(parameter->mAudioUnit)) {
            const OSStatus status = AudioUnitSetParameter(
                parameter->mAudioUnit, parameter->mParameterID, parameter->mScope,
                parameter->mElement, value, bufferOffsetInFrames);
            if (status != noErr) return status;
        }
        return notify(sendingListener, sendingObject, valueChangeOf(*parameter), true, value);
    });
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter) {
    return guard([&]() -> OSStatus {
        if (!parameter) return paramErr;
        // The caller supplies no value, so if the unit cannot be read at delivery the listener is
        // given 0.
        return notify(sendingListener, sendingObject, valueChangeOf(*parameter), false, 0);
    });
}

// Passes the event on as it stands, which makes this the way to announce gestures and property
// changes; AUParameterSet and AUParameterListenerNotify send only value changes.
OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                               const AudioUnitEvent* event) {
    return guard([&]() -> OSStatus {
        if (!event || event->mEventType > kAudioUnitEvent_PropertyChange) return paramErr;
        return notify(sendingListener, sendingObject, *event, false, 0);
    });
}

} // extern "C"
