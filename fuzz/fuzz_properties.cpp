// Drives a TolvaLite instance with a random sequence of property, parameter, lifecycle and
// render calls (valid and random IDs, scopes, elements, sizes, null and non-null pointers),
// checking that every result is a documented one and that parameter values stay in range.
#include "FuzzInput.h"
#include "TolvaLite.h"
#include "adapter/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using zk::fuzz::Input;
using Dispatch = zk::Dispatch<TolvaLite>;

const AudioComponentDescription kDescription{kAudioUnitType_Effect, 0x74766c74, 0x5a6c766b, 0, 0};

// Three picks in four come from this list, because a random 32-bit ID would hardly ever hit a
// property the unit answers.
const AudioUnitPropertyID kKnownIDs[] = {0,  1,  2,  3,  4,  5,  8,     11,    12,    13,
                                         14, 16, 20, 21, 22, 23, 24,    27,    29,    30,
                                         31, 36, 37, 40, 51, 52, 63999, 64000, 64001, 0xFFFFFFFF};
// A status outside this list aborts the run. The -1 of Feed::failing is left out on purpose: only
// Render may pass it on, and that case has its own list.
const OSStatus kDocumented[] = {noErr,
                                paramErr,
                                memFullErr,
                                kAudioUnitErr_Initialized,
                                kAudioUnitErr_InvalidPropertyValue,
                                kAudioUnitErr_PropertyNotWritable,
                                kAudioUnitErr_InvalidScope,
                                kAudioUnitErr_Uninitialized,
                                kAudioUnitErr_FormatNotSupported,
                                kAudioUnitErr_TooManyFramesToProcess,
                                kAudioUnitErr_NoConnection,
                                kAudioUnitErr_InvalidElement,
                                kAudioUnitErr_InvalidParameter,
                                kAudioUnitErr_InvalidProperty};

// Aborting makes the fuzzer keep the input as a crash, and unlike assert it still works when
// NDEBUG is defined.
void check(bool ok) {
    if (!ok) std::abort();
}
void checkStatus(OSStatus s) {
    check(std::find(std::begin(kDocumented), std::end(kDocumented), s) != std::end(kDocumented));
}

// The input source for renders. The level is read through the user-data pointer at each pull, so a
// render step changes the signal by setting the field, without installing the callback again.
struct Feed {
    float level = 0.25f;
    static OSStatus proc(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* list) {
        const float v = static_cast<Feed*>(self)->level;
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
            if (list->mBuffers[c].mData != nullptr)
                std::fill_n(static_cast<float*>(list->mBuffers[c].mData), frames, v);
        return noErr;
    }
    static OSStatus failing(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                            UInt32, AudioBufferList*) {
        return -1;
    }
};

void listener(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {}
// Sets every flag bit, so the unit meets flags it never set itself. It writes without a null test
// and so relies on a valid pointer, even in renders where the caller passed null flags.
OSStatus notifyProc(void*, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                    AudioBufferList*) {
    *flags = 0xFFFFFFFF;
    return noErr;
}

// Once the input has run dry, byte() gives 0 and chance() is therefore true, so this yields ID 0
// by the raw branch.
AudioUnitPropertyID pickID(Input& in) {
    return in.chance(4) ? in.value<AudioUnitPropertyID>()
                        : kKnownIDs[in.below(std::size(kKnownIDs))];
}
// Mostly scopes 0 to 3, with a raw 32-bit value about one time in eight; pickElement does the same
// with 0 to 6.
AudioUnitScope pickScope(Input& in) {
    return in.chance(8) ? in.value<UInt32>() : in.below(4);
}
AudioUnitElement pickElement(Input& in) {
    return in.chance(8) ? in.value<UInt32>() : in.below(7);
}

// Releases what a successful read handed over.
void releaseOutput(AudioUnitPropertyID id, const unsigned char* out) {
    // Starts as nulls so that an ID not listed below releases nothing. Call this only after a
    // successful read: otherwise the buffer holds leftover bytes that would be taken for
    // references.
    CFTypeRef refs[2] = {};
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_ElementName:
    case kAudioUnitProperty_FactoryPresets:
        std::memcpy(&refs[0], out, sizeof(CFTypeRef));
        break;
    case kAudioUnitProperty_CocoaUI:
        std::memcpy(refs, out, 2 * sizeof(CFTypeRef));
        break;
    // The preset's name follows its 32-bit number and four bytes of padding, hence offset 8 with
    // 64-bit pointers.
    case kAudioUnitProperty_PresentPreset:
        std::memcpy(&refs[0], out + 8, sizeof(CFTypeRef));
        break;
    default:
        break;
    }
    for (CFTypeRef r : refs)
        if (r != nullptr) CFRelease(r);
}

// Fills a property value from the input; values that hold pointers get real objects or null,
// since a host passes nothing else there.
void fillValue(Input& in, AudioUnitPropertyID id, unsigned char* buf, size_t cap, Feed& feed,
               std::vector<CFTypeRef>& keep) {
    // Uses up `cap` input bytes, 256 per call here, before any choice below. If fewer are left,
    // the rest of the step draws zeros: each chance() is true and the size passed to SetProperty
    // becomes 0.
    for (size_t i = 0; i < cap; ++i)
        buf[i] = in.byte();
    switch (id) {
    // About half the time a number, which is a property list of the wrong type, a quarter an empty
    // dictionary and a quarter null.
    case kAudioUnitProperty_ClassInfo: {
        CFTypeRef plist = nullptr;
        if (in.chance(2)) {
            const SInt32 v = in.value<SInt32>();
            plist = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
        } else if (in.chance(2)) {
            plist = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks);
        }
        // The reference is held until the unit is closed, so the pointer stays valid whatever the
        // unit does with it in later steps.
        if (plist != nullptr) keep.push_back(plist);
        std::memcpy(buf, &plist, sizeof plist);
        break;
    }
    case kAudioUnitProperty_PresentPreset: {
        CFTypeRef name = nullptr;
        if (in.chance(2)) {
            name = CFStringCreateWithCString(nullptr, "fuzz", kCFStringEncodingUTF8);
        } else if (in.chance(2)) {
            const SInt32 v = 1;
            name = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
        }
        if (name != nullptr) keep.push_back(name);
        // Only the name is replaced; the preset number in front of it keeps its random bytes.
        std::memcpy(buf + 8, &name, sizeof name);
        break;
    }
    // Roughly a third null, a sixth failing and half working callbacks. The user data is the
    // caller's Feed, which has to outlive the unit.
    case kAudioUnitProperty_SetRenderCallback: {
        const AURenderCallbackStruct cb{in.chance(3)   ? nullptr
                                        : in.chance(4) ? &Feed::failing
                                                       : &Feed::proc,
                                        &feed};
        std::memcpy(buf, &cb, sizeof cb);
        break;
    }
    case kAudioUnitProperty_MakeConnection: {
        // A handle the host runtime never opened: pulling from it must fail cleanly.
        void* unit = in.chance(2) ? nullptr : &feed;
        // Only the leading handle is overwritten, so the source output and destination input
        // numbers behind it stay random.
        std::memcpy(buf, &unit, sizeof unit);
        break;
    }
    // Clears the user data and four function pointers, 40 bytes in 64-bit code. Random bytes there
    // would be called as functions.
    case kAudioUnitProperty_HostCallbacks:
        std::memset(buf, 0, std::min<size_t>(cap, 40));
        break;
    default:
        break;
    }
}

// Covers the meter as well as the knobs: BASS must stay within 0 to 6 and TUBE METER within -20 to
// 3, whatever was set, scheduled or rendered before.
void checkValues(TolvaLite& u) {
    for (UInt32 id = 0; id < u.parameterCount(); ++id) {
        const zk::ParamDef& def = u.paramDef(id);
        const float v = u.parameterValue(id);
        check(std::isfinite(v) && v >= def.minValue && v <= def.maxValue);
    }
}

} // namespace

// One input is the whole life of one instance. Steps come in any order and state carries over
// between them, so a render may precede Initialize, or Initialize may come twice; such calls must
// be refused with a status.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Feed feed;
    AudioComponentPlugInInterface* plugin = Dispatch::Factory(&kDescription);
    // The instance handle is merely a non-null address; no component instance lies behind it.
    check(plugin->Open(plugin, reinterpret_cast<AudioComponentInstance>(&feed)) == noErr);
    TolvaLite& u = *Dispatch::instanceOf(plugin);
    std::vector<CFTypeRef> keep;
    alignas(16) unsigned char buf[256];
    AudioTimeStamp ts{};

    // The cap of 64 bounds the time per input. Emptiness is tested only between steps, so the last
    // one may run dry midway and finish on zeros.
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        // These five draws happen in every step, even where a case ignores them. Adding or
        // reordering draws changes what saved inputs do.
        const AudioUnitPropertyID id = pickID(in);
        const AudioUnitScope scope = pickScope(in);
        const AudioUnitElement element = pickElement(in);
        const bool nullData = in.chance(6);
        const bool nullSize = in.chance(6);
        switch (in.below(12)) {
        case 0: {
            // Both start values would fail the checks below (57005 exceeds 256, and 9 exceeds 1),
            // so a success that leaves an output unwritten is caught.
            UInt32 infoSize = 0xDEAD;
            Boolean writable = 9;
            const OSStatus s = Dispatch::GetPropertyInfo(plugin, id, scope, element,
                                                         nullSize ? nullptr : &infoSize,
                                                         nullData ? nullptr : &writable);
            checkStatus(s);
            if (s == noErr) {
                check(nullData || writable <= 1);
                check(nullSize || infoSize <= sizeof buf);
            }
            break;
        }
        case 1: {
            UInt32 infoSize = 0;
            Boolean writable = 0;
            const OSStatus info =
                Dispatch::GetPropertyInfo(plugin, id, scope, element, &infoSize, &writable);
            UInt32 ioSize = in.chance(2) ? UInt32(sizeof buf) : in.below(sizeof buf + 1);
            const OSStatus s = Dispatch::GetProperty(
                plugin, id, scope, element, nullData ? nullptr : buf, nullSize ? nullptr : &ioSize);
            checkStatus(s);
            // A read must fail with the same code as the info call, even when its pointers are
            // null too, so ID, scope and element have to be judged before the pointers.
            if (info != noErr) check(s == info);
            if (s == noErr) {
                // A buffer too small must give an error: success with fewer bytes than announced
                // aborts here.
                check(ioSize == infoSize);
                releaseOutput(id, buf);
            }
            break;
        }
        case 2: {
            fillValue(in, id, buf, sizeof buf, feed, keep);
            // Half the sizes stay below 64, near those of small structs. The buffer is always
            // filled to 256 bytes, so any size drawn here is readable.
            const UInt32 setSize = in.chance(2) ? in.below(64) : in.below(sizeof buf + 1);
            checkStatus(Dispatch::SetProperty(plugin, id, scope, element, nullData ? nullptr : buf,
                                              setSize));
            break;
        }
        case 3: {
            Float32 v = 0;
            const OSStatus s = Dispatch::GetParameter(plugin, in.below(8), scope, element,
                                                      nullData ? nullptr : &v);
            checkStatus(s);
            if (s == noErr) check(std::isfinite(v));
            break;
        }
        case 4:
            // The value is a raw bit pattern, so NaN, infinities and huge numbers occur;
            // checkValues after the step shows that none of them was stored.
            checkStatus(
                Dispatch::SetParameter(plugin, in.chance(4) ? in.value<UInt32>() : in.below(6),
                                       scope, element, in.value<float>(), in.value<UInt32>()));
            break;
        case 5: {
            AudioUnitParameterEvent events[4];
            // Zero to four events, matching the array. The count may be above zero while the array
            // pointer is null.
            const UInt32 n = in.below(5);
            for (UInt32 i = 0; i < n; ++i) {
                events[i] = AudioUnitParameterEvent{};
                events[i].scope = in.chance(4) ? pickScope(in) : 0;
                events[i].element = element;
                events[i].parameter = in.below(7);
                events[i].eventType = in.below(3);
                events[i].eventValues.ramp.endValue = in.value<float>();
                events[i].eventValues.ramp.startValue = in.value<float>();
            }
            checkStatus(Dispatch::ScheduleParameters(plugin, nullData ? nullptr : events, n));
            break;
        }
        case 6:
            checkStatus(Dispatch::Initialize(plugin));
            break;
        case 7:
            checkStatus(Dispatch::Uninitialize(plugin));
            break;
        case 8: {
            const UInt32 channels = in.below(4);
            const UInt32 frames = in.below(1100);
            // The extra float keeps the vector non-empty, so data() can be used when there are no
            // channels or no frames.
            std::vector<float> samples(size_t{channels} * frames + 1);
            alignas(16) unsigned char listBytes[sizeof(AudioBufferList) + 8 * sizeof(AudioBuffer)];
            auto* list = reinterpret_cast<AudioBufferList*>(listBytes);
            list->mNumberBuffers = channels;
            for (UInt32 c = 0; c < channels; ++c)
                list->mBuffers[c] = AudioBuffer{
                    // One buffer per channel: with 512 frames, channel 1 starts at sample 512 and
                    // holds 2048 bytes. A null pointer asks the unit for memory of its own, which
                    // the check after a successful render confirms.
                    1, frames * 4, in.chance(3) ? nullptr : samples.data() + size_t{c} * frames};
            // Either a subnormal level, or one from -1.00 to 0.99 in steps of 0.01.
            feed.level = in.chance(8) ? 1e-40f : float(in.below(200)) / 100.0f - 1.0f;
            AudioUnitRenderActionFlags flags = 0;
            const OSStatus s =
                Dispatch::Render(plugin, nullSize ? nullptr : &flags, in.chance(16) ? nullptr : &ts,
                                 in.chance(8) ? 1 : 0, frames, nullData ? nullptr : list);
            // -1 is what the failing input source returns; the unit passes it on.
            check(s == noErr || s == kAudioUnitErr_NoConnection || s == -1 ||
                  s == kAudioUnitErr_Uninitialized || s == kAudioUnitErr_InvalidElement ||
                  s == kAudioUnitErr_TooManyFramesToProcess || s == paramErr ||
                  s == kAudioUnitErr_FormatNotSupported);
            if (s == noErr)
                for (UInt32 c = 0; c < channels; ++c)
                    check(list->mBuffers[c].mData != nullptr);
            // Time moves on after failed renders too.
            ts.mSampleTime += frames;
            break;
        }
        case 9:
            checkStatus(Dispatch::Reset(plugin, scope, element));
            break;
        case 10:
            // Adding may repeat a registration, and removing may name one that was never made.
            if (in.chance(2))
                checkStatus(Dispatch::AddPropertyListener(plugin, id, &listener, &feed));
            else
                checkStatus(Dispatch::RemovePropertyListener(plugin, id, &listener));
            break;
        default:
            if (in.chance(2))
                checkStatus(Dispatch::AddRenderNotify(plugin, &notifyProc, &feed));
            else
                checkStatus(Dispatch::RemoveRenderNotify(plugin, &notifyProc, &feed));
            break;
        }
        checkValues(u);
    }
    // Close comes before the releases, while feed and the kept objects still exist, since the unit
    // may hold pointers to them until then.
    plugin->Close(plugin);
    for (CFTypeRef r : keep)
        CFRelease(r);
    return 0;
}
