// The property interface: one address check per property (propertyInfo), and reading and
// writing built on it.
#include "AudioUnitBase.h"
#include "adapter/HostCalls.h"

#include <algorithm>
#include <cstring>

namespace zk {
namespace {

// The type of the value fixes how many bytes are written, so it must match the size propertyInfo()
// reports; hence the explicit Float64{...} and UInt32{...} in readProperty(). memcpy puts no
// alignment demand on the caller's buffer.
template <typename V> void put(void* out, const V& value) {
    std::memcpy(out, &value, sizeof value);
}
template <typename V> V take(const void* in) {
    V value;
    std::memcpy(&value, in, sizeof value);
    return value;
}

} // namespace

OSStatus AudioUnitBase::checkGlobal(AudioUnitScope scope) const {
    return scope == kAudioUnitScope_Global ? noErr : kAudioUnitErr_InvalidScope;
}

// Element 0 is the main input and element 1 the sidechain, so an effect with a sidechain accepts 0
// and 1 and refuses 2.
UInt32 AudioUnitBase::inputElementCount() const {
    if (instrument) return 0;
    return hasSidechain ? 2 : 1;
}

// An instrument has no input elements, so its input scope fails here with an element error, where
// checkInputBus() reports a scope error.
OSStatus AudioUnitBase::checkBus(AudioUnitScope scope, AudioUnitElement element) const {
    if (scope == kAudioUnitScope_Output) return element == 0 ? noErr : kAudioUnitErr_InvalidElement;
    if (scope == kAudioUnitScope_Input)
        return element < inputElementCount() ? noErr : kAudioUnitErr_InvalidElement;
    return kAudioUnitErr_InvalidScope;
}

// Stands in front of connections and render callbacks, which need an input. Success means the
// element is 0 or 1, and writeProperty() uses it without a further test as an index into sources.
OSStatus AudioUnitBase::checkInputBus(AudioUnitScope scope, AudioUnitElement element) const {
    if (scope != kAudioUnitScope_Input || instrument) return kAudioUnitErr_InvalidScope;
    return element < inputElementCount() ? noErr : kAudioUnitErr_InvalidElement;
}

// The gate that getProperty() and setProperty() both pass before touching any data: it decides
// whether the property exists at this scope and element, how many bytes it takes and whether it is
// reported writable. size and writable mean something only when the result is noErr. An id added
// here also needs its case in readProperty() or writeProperty(), with a size that agrees.
OSStatus AudioUnitBase::propertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, UInt32& size,
                                     Boolean& writable) const {
    writable = false;
    OSStatus err = noErr;
    // These helpers fill in size and writable even when the address is refused, and leave the
    // result in err so that a case can return it or go on to tests of its own.
    auto global = [&](UInt32 bytes, bool canWrite) {
        err = checkGlobal(scope);
        size = bytes;
        writable = canWrite;
        return err;
    };
    auto bus = [&](UInt32 bytes, bool canWrite) {
        err = checkBus(scope, element);
        size = bytes;
        writable = canWrite;
        return err;
    };
    auto inputBus = [&](UInt32 bytes) {
        err = checkInputBus(scope, element);
        size = bytes;
        writable = true;
        return err;
    };

    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        return global(sizeof(CFPropertyListRef), true);
    case kAudioUnitProperty_MakeConnection:
        return inputBus(sizeof(AudioUnitConnection));
    case kAudioUnitProperty_SampleRate:
        return bus(sizeof(Float64), !initialized);
    // A scope other than global is answered with an empty list rather than an error. Hidden
    // parameters are left out: six parameters with one hidden take 5 * 4 = 20 bytes.
    case kAudioUnitProperty_ParameterList: {
        UInt32 visible = 0;
        for (const ParamDef& p : params)
            visible += p.hidden ? 0 : 1;
        size = scope == kAudioUnitScope_Global ? visible * UInt32{sizeof(AudioUnitParameterID)} : 0;
        return noErr;
    }
    // The element carries the parameter id here, as it does for ParameterValueStrings.
    case kAudioUnitProperty_ParameterInfo:
        if (global(sizeof(AudioUnitParameterInfo), false) != noErr) return err;
        return isValidParam(element) ? noErr : kAudioUnitErr_InvalidParameter;
    case kAudioUnitProperty_StreamFormat:
        return bus(sizeof(AudioStreamBasicDescription), !initialized);
    case kAudioUnitProperty_ElementCount:
        size = sizeof(UInt32);
        return noErr;
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime:
        return global(sizeof(Float64), false);
    case kAudioUnitProperty_SupportedNumChannels:
        return global(static_cast<UInt32>(channelInfos.size() * sizeof(AUChannelInfo)), false);
    case kAudioUnitProperty_MaximumFramesPerSlice:
        return global(sizeof(UInt32), true);
    case kAudioUnitProperty_ParameterValueStrings:
        if (global(sizeof(CFArrayRef), false) != noErr) return err;
        if (!isValidParam(element) || params[element].valueStrings.empty())
            return kAudioUnitErr_InvalidProperty;
        return noErr;
    case kAudioUnitProperty_BypassEffect:
    case kAudioUnitProperty_InPlaceProcessing:
        if (global(sizeof(UInt32), true) != noErr) return err;
        return instrument ? kAudioUnitErr_InvalidProperty : noErr;
    case kAudioUnitProperty_LastRenderError:
        return global(sizeof(OSStatus), false);
    case kAudioUnitProperty_SetRenderCallback:
        return inputBus(sizeof(AURenderCallbackStruct));
    case kAudioUnitProperty_FactoryPresets:
        if (global(sizeof(CFArrayRef), false) != noErr) return err;
        return factoryPresets.empty() ? kAudioUnitErr_InvalidProperty : noErr;
    case kAudioUnitProperty_HostCallbacks:
        return global(sizeof(HostCallbackInfo), true);
    // Only the sidechain input has a name. Every other address, a wrong scope included, is
    // reported as a missing property.
    case kAudioUnitProperty_ElementName:
        if (scope != kAudioUnitScope_Input || element != 1 || !hasSidechain || instrument)
            return kAudioUnitErr_InvalidProperty;
        size = sizeof(CFStringRef);
        return noErr;
    case kAudioUnitProperty_CocoaUI:
        if (viewFactory == nullptr) return kAudioUnitErr_InvalidProperty;
        return global(sizeof(AudioUnitCocoaViewInfo), false);
    case kAudioUnitProperty_PresentPreset:
        return global(sizeof(AUPreset), true);
    case kAudioUnitProperty_OfflineRender:
        return global(sizeof(UInt32), true);
    case kAudioUnitProperty_PresentationLatency:
        return bus(sizeof(Float64), true);
    case kAudioUnitProperty_ShouldAllocateBuffer:
        return bus(sizeof(UInt32), true);
    case kRenderStatusProperty:
        return global(2 * sizeof(UInt32), false);
    default:
        break;
    }
    // Ids above kRenderStatusProperty are left to customPropertySize(), which states the size of
    // each; 0 rejects the id. They can be read at global scope only and not written, since
    // writable stays false and writeProperty() has no case for them.
    if (id > kRenderStatusProperty) {
        if (global(0, false) != noErr) return err;
        const UInt32 bytes = customPropertySize(id);
        if (bytes == 0) return kAudioUnitErr_InvalidProperty;
        size = bytes;
        return noErr;
    }
    return kAudioUnitErr_InvalidProperty;
}

// The address is checked before the pointers, so an unknown property is reported as such even with
// a null buffer. A short buffer is refused rather than filled in part, and a longer one is fine: 8
// bytes offered for a UInt32 come back with *ioSize set to 4. On failure *ioSize keeps its value.
OSStatus AudioUnitBase::getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, void* outData, UInt32* ioSize) {
    UInt32 size = 0;
    Boolean writable = false;
    if (const OSStatus err = propertyInfo(id, scope, element, size, writable); err != noErr)
        return err;
    if (outData == nullptr || ioSize == nullptr) return paramErr;
    if (*ioSize < size) return kAudioUnitErr_InvalidPropertyValue;
    if (const OSStatus err = readProperty(id, scope, element, outData); err != noErr) return err;
    *ioSize = size;
    return noErr;
}

// Relies on getProperty() having checked the address and the room in out. CF objects created here
// pass to the caller with their reference; the strings in ParameterInfo and the records in
// FactoryPresets stay the unit's.
OSStatus AudioUnitBase::readProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, void* out) {
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        put(out, static_cast<CFPropertyListRef>(copyClassInfo()));
        return noErr;
    case kAudioUnitProperty_SampleRate:
        put(out, addressedFormat(scope, element).mSampleRate);
        return noErr;
    case kAudioUnitProperty_ParameterList:
        if (scope == kAudioUnitScope_Global) {
            auto* ids = static_cast<unsigned char*>(out);
            for (UInt32 i = 0; i < params.size(); ++i)
                if (!params[i].hidden) {
                    // The id is the index in params, so three parameters with the middle one
                    // hidden list as 0 and 2. The loop must skip exactly the parameters that
                    // propertyInfo() left out of the size, or it would write past the buffer.
                    put(ids, AudioUnitParameterID{i});
                    ids += sizeof(AudioUnitParameterID);
                }
        }
        return noErr;
    case kAudioUnitProperty_ParameterInfo: {
        AudioUnitParameterInfo info;
        fillParamInfo(element, info);
        put(out, info);
        return noErr;
    }
    case kAudioUnitProperty_StreamFormat:
        put(out, addressedFormat(scope, element));
        return noErr;
    case kAudioUnitProperty_ElementCount: {
        UInt32 count = 0;
        if (scope == kAudioUnitScope_Global || scope == kAudioUnitScope_Output)
            count = 1;
        else if (scope == kAudioUnitScope_Input)
            count = inputElementCount();
        put(out, count);
        return noErr;
    }
    case kAudioUnitProperty_Latency:
        put(out, Float64{latencySeconds()});
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels:
        // An empty vector may have a null data(), which memcpy must not be given even for zero
        // bytes.
        if (!channelInfos.empty())
            std::memcpy(out, channelInfos.data(), channelInfos.size() * sizeof(AUChannelInfo));
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        put(out, maxFrames);
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings: {
        const auto& strings = params[element].valueStrings;
        CFMutableArrayRef array = CFArrayCreateMutable(
            kCFAllocatorDefault, static_cast<CFIndex>(strings.size()), &kCFTypeArrayCallBacks);
        if (array == nullptr) return memFullErr;
        for (const char* text : strings) {
            CFStringRef s = CFStringCreateWithCString(
                kCFAllocatorDefault, text != nullptr ? text : "", kCFStringEncodingUTF8);
            // A string that could not be made is skipped, since this kind of array cannot retain
            // null; the count check after the loop then turns the gap into memFullErr.
            if (s == nullptr) continue;
            CFArrayAppendValue(array, s);
            CFRelease(s);
        }
        if (CFArrayGetCount(array) != static_cast<CFIndex>(strings.size())) {
            CFRelease(array); // out of memory: never a list with names missing
            return memFullErr;
        }
        put(out, static_cast<CFArrayRef>(array));
        return noErr;
    }
    case kAudioUnitProperty_TailTime:
        put(out, Float64{tailTime()});
        return noErr;
    case kAudioUnitProperty_BypassEffect:
        put(out, UInt32{bypass.load() ? 1u : 0u});
        return noErr;
    case kAudioUnitProperty_LastRenderError:
        put(out, OSStatus{0});
        return noErr;
    case kAudioUnitProperty_FactoryPresets: {
        // The entries point at the unit's own records; the array holds them unretained.
        CFMutableArrayRef array = CFArrayCreateMutable(
            kCFAllocatorDefault, static_cast<CFIndex>(factoryPresets.size()), nullptr);
        if (array == nullptr) return memFullErr;
        // These are pointers into factoryPresets, so the array's entries may be read only while
        // the unit exists.
        for (const AUPreset& p : factoryPresets)
            CFArrayAppendValue(array, &p);
        if (CFArrayGetCount(array) != static_cast<CFIndex>(factoryPresets.size())) {
            CFRelease(array);
            return memFullErr;
        }
        put(out, static_cast<CFArrayRef>(array));
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks:
        put(out, hostCallbacks);
        return noErr;
    case kAudioUnitProperty_InPlaceProcessing:
        put(out, inPlace);
        return noErr;
    case kAudioUnitProperty_ElementName: {
        CFStringRef name =
            CFStringCreateWithCString(kCFAllocatorDefault, "Sidechain", kCFStringEncodingUTF8);
        if (name == nullptr) return memFullErr;
        put(out, name);
        return noErr;
    }
    case kAudioUnitProperty_CocoaUI: {
        CFURLRef url = copyBundleURL();
        if (url == nullptr) return kAudioUnitErr_InvalidProperty;
        CFStringRef cls =
            CFStringCreateWithCString(kCFAllocatorDefault, viewFactory, kCFStringEncodingUTF8);
        // Two references are in play from here: a failure must give the URL back, while success
        // passes both to the caller.
        if (cls == nullptr) {
            CFRelease(url);
            return memFullErr;
        }
        put(out, AudioUnitCocoaViewInfo{url, {cls}});
        return noErr;
    }
    case kAudioUnitProperty_PresentPreset:
        // The caller receives a reference of its own and can release the name without taking the
        // one that present holds.
        if (present.presetName != nullptr) CFRetain(present.presetName);
        put(out, present);
        return noErr;
    case kAudioUnitProperty_OfflineRender:
        put(out, offlineRender);
        return noErr;
    case kAudioUnitProperty_PresentationLatency:
        put(out, presentationLatency);
        return noErr;
    case kAudioUnitProperty_ShouldAllocateBuffer:
        put(out, UInt32{1});
        return noErr;
    case kRenderStatusProperty: {
        const UInt32 status[2] = {renderCount.load(std::memory_order_relaxed),
                                  bypass.load() ? 1u : 0u};
        std::memcpy(out, status, sizeof status);
        return noErr;
    }
    default:
        break;
    }
    if (id > kRenderStatusProperty)
        return customProperty(id, out) ? noErr : kAudioUnitErr_InvalidProperty;
    return kAudioUnitErr_InvalidProperty; // MakeConnection, SetRenderCallback: write-only
}

// Checks only the address and the null pointer. Sizes are left to writeProperty(), because they
// are minimums that differ by property, and HostCallbacks takes a shorter struct. Read-only
// properties pass the address check and are refused by the default case there.
OSStatus AudioUnitBase::setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, const void* inData, UInt32 size) {
    UInt32 propertySize = 0;
    Boolean writable = false;
    if (const OSStatus err = propertyInfo(id, scope, element, propertySize, writable); err != noErr)
        return err;
    if (inData == nullptr) return paramErr;
    return writeProperty(id, scope, element, inData, size);
}

OSStatus AudioUnitBase::writeProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                      AudioUnitElement element, const void* in, UInt32 size) {
    auto tooSmall = [size](size_t minimum) { return size < minimum; };
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        if (tooSmall(sizeof(CFPropertyListRef))) return kAudioUnitErr_InvalidPropertyValue;
        return restoreClassInfo(take<CFPropertyListRef>(in));
    case kAudioUnitProperty_MakeConnection: {
        if (tooSmall(sizeof(AudioUnitConnection))) return kAudioUnitErr_InvalidPropertyValue;
        const auto connection = take<AudioUnitConnection>(in);
        // A unit fed by itself would pull itself forever. Longer cycles are caught when a
        // render re-enters its unit (Dispatch::Render).
        if (connection.sourceAudioUnit != nullptr && connection.sourceAudioUnit == instance_)
            return kAudioUnitErr_InvalidPropertyValue;
        // An element has at most one source. A real connection clears the callback, and a real
        // callback clears the connection; a null one only removes its own kind. So a connection,
        // then a callback, then a null callback leaves the element with no source.
        InputSource& source = sources[element];
        source.connection = connection;
        if (source.connection.sourceAudioUnit != nullptr)
            source.callback = AURenderCallbackStruct{};
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback: {
        if (tooSmall(sizeof(AURenderCallbackStruct))) return kAudioUnitErr_InvalidPropertyValue;
        InputSource& source = sources[element];
        source.callback = take<AURenderCallbackStruct>(in);
        if (source.callback.inputProc != nullptr) source.connection.sourceAudioUnit = nullptr;
        return noErr;
    }
    case kAudioUnitProperty_SampleRate: {
        if (tooSmall(sizeof(Float64))) return kAudioUnitErr_InvalidPropertyValue;
        // The rate is changed in a copy of the current format and sent through setFormat(), so
        // both ways of setting a rate obey the same rules.
        AudioStreamBasicDescription format = addressedFormat(scope, element);
        format.mSampleRate = take<Float64>(in);
        return setFormat(scope, format, element);
    }
    case kAudioUnitProperty_StreamFormat:
        if (tooSmall(sizeof(AudioStreamBasicDescription)))
            return kAudioUnitErr_InvalidPropertyValue;
        return setFormat(scope, take<AudioStreamBasicDescription>(in), element);
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (tooSmall(sizeof(UInt32))) return kAudioUnitErr_InvalidPropertyValue;
        return setMaximumFrames(take<UInt32>(in));
    case kAudioUnitProperty_BypassEffect:
        if (tooSmall(sizeof(UInt32))) return kAudioUnitErr_InvalidPropertyValue;
        return setBypass(take<UInt32>(in) != 0);
    case kAudioUnitProperty_HostCallbacks:
        // Clearing first makes fields that a shorter struct does not reach null instead of stale,
        // and the minimum keeps a longer one from overrunning. With 8-byte pointers, 32 bytes set
        // the first four of the five fields and leave the last null.
        hostCallbacks = HostCallbackInfo{};
        std::memcpy(&hostCallbacks, in, std::min<size_t>(size, sizeof hostCallbacks));
        return noErr;
    case kAudioUnitProperty_InPlaceProcessing:
        if (tooSmall(sizeof(UInt32))) return kAudioUnitErr_InvalidPropertyValue;
        inPlace = take<UInt32>(in) != 0 ? 1 : 0;
        return noErr;
    case kAudioUnitProperty_PresentPreset:
        if (tooSmall(sizeof(AUPreset))) return kAudioUnitErr_InvalidPropertyValue;
        return writePresentPreset(take<AUPreset>(in));
    case kAudioUnitProperty_OfflineRender:
        if (tooSmall(sizeof(UInt32))) return kAudioUnitErr_InvalidPropertyValue;
        offlineRender = take<UInt32>(in) != 0 ? 1 : 0;
        return noErr;
    case kAudioUnitProperty_PresentationLatency:
        if (tooSmall(sizeof(Float64))) return kAudioUnitErr_InvalidPropertyValue;
        presentationLatency = take<Float64>(in);
        return noErr;
    case kAudioUnitProperty_ShouldAllocateBuffer:
        return noErr;
    default:
        return kAudioUnitErr_PropertyNotWritable;
    }
}

OSStatus AudioUnitBase::setMaximumFrames(UInt32 frames) {
    // An unchanged value costs no reallocation and sends no notification. Otherwise 1 to 65536 is
    // accepted; 0 and 65537 are refused with the old value kept.
    if (frames == maxFrames) return noErr;
    if (frames < 1 || frames > 65536) return kAudioUnitErr_InvalidPropertyValue;
    maxFrames = frames;
    // allocateAndPrepare() takes no argument, so maxFrames has to be stored first. Listeners are
    // told last, when the new size is in place.
    if (initialized) allocateAndPrepare();
    notify(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0);
    return noErr;
}

OSStatus AudioUnitBase::setBypass(bool on) {
    const bool current = bypass.load();
    // Leaving bypass resumes from clean state rather than from whatever was left over.
    if (on != current && !on && initialized) reset();
    // The flag drops only after reset(), so the unit still counts as bypassed while its state is
    // being cleared. The notification goes out even when the value did not change.
    bypass.exchange(on);
    notify(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0);
    return noErr;
}

CFURLRef AudioUnitBase::copyBundleURL() {
    // The address of a function in this binary leads to the bundle that contains the unit's code,
    // not the host's.
    return host::copyBundleURLContaining(reinterpret_cast<const void*>(&bundleAnchor));
}

void AudioUnitBase::bundleAnchor() {}

} // namespace zk
