// The property interface: address checks, sizes, writability, reading, writing and the
// rules for stream formats.
#include "CFHelpers.h"
#include "Harness.h"
#include "ParamListener.h"
#include "ProbeUnits.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace zk::test {
namespace {

// Short names keep the case tables below to one row per line.
constexpr AudioUnitScope G = kAudioUnitScope_Global, In = kAudioUnitScope_Input,
                         Out = kAudioUnitScope_Output;

// Serves as a recognisable non-null function address. No test here renders, so it need not fill
// the buffers.
OSStatus silentRender(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                      AudioBufferList*) {
    return noErr;
}

// One expected answer to a property query. The size and writable columns count only where err is
// noErr; in the other rows they are fillers.
struct InfoCase {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    OSStatus err;
    UInt32 size;
    bool writable;
};

// Runs each row through the host's info call and prints the property ID on failure, since the rows
// share one line of test code.
template <typename T> void checkInfo(Host<T>& host, const std::vector<InfoCase>& cases) {
    for (const InfoCase& c : cases) {
        // Start values that no row expects, so a call that fails but still writes its outputs is
        // caught by the else branch.
        UInt32 size = 0xDEAD;
        Boolean writable = 77;
        EXPECT_EQ(host.info(c.id, c.scope, c.element, &size, &writable), c.err)
            << "property " << c.id << " scope " << c.scope << " element " << c.element;
        if (c.err == noErr) {
            EXPECT_EQ(size, c.size) << "property " << c.id;
            // Boolean is an integer type, so any non-zero value counts as writable.
            EXPECT_EQ(writable != 0, c.writable) << "property " << c.id;
        } else {
            EXPECT_EQ(size, 0xDEADu) << "outputs untouched on error, property " << c.id;
            EXPECT_EQ(writable, 77);
        }
    }
}

// Covers the whole table of an effect: which scope and element each property lives on, how large
// its value is, and whether it can be set before initialization.
TEST(Properties, AddressSizeAndWritabilityOfAnEffect) {
    Host<ProbeUnit> host;
    const OSStatus scope = kAudioUnitErr_InvalidScope, elem = kAudioUnitErr_InvalidElement,
                   prop = kAudioUnitErr_InvalidProperty;
    // Several sizes follow from probeParams() and the default channel pairs. Property 3 is 20
    // bytes, for five visible parameters of 4 bytes, and property 13 is 8 bytes, for two pairs of
    // 4. Element 5 of property 4 is the last parameter, so 6 is refused. Property 16 exists for
    // parameter 2 alone, the one with value strings. Properties 3 and 11 answer on unknown scopes
    // too, such as 9 and 99.
    checkInfo(host, {
                        {0, G, 0, noErr, 8, true},
                        {0, In, 0, scope, 0, false},
                        {1, In, 0, noErr, 16, true},
                        {1, Out, 0, scope, 0, false},
                        {1, G, 0, scope, 0, false},
                        {1, In, 1, elem, 0, false},
                        {2, Out, 0, noErr, 8, true},
                        {2, In, 0, noErr, 8, true},
                        {2, Out, 1, elem, 0, false},
                        {2, G, 0, scope, 0, false},
                        {3, G, 0, noErr, 20, false},
                        {3, In, 0, noErr, 0, false},
                        {3, 9, 4, noErr, 0, false},
                        {4, G, 5, noErr, 104, false},
                        {4, G, 6, kAudioUnitErr_InvalidParameter, 0, false},
                        {4, In, 0, scope, 0, false},
                        {8, Out, 0, noErr, 40, true},
                        {8, In, 0, noErr, 40, true},
                        {8, Out, 1, elem, 0, false},
                        {8, In, 1, elem, 0, false},
                        {8, G, 0, scope, 0, false},
                        {8, 3, 0, scope, 0, false},
                        {11, 99, 7, noErr, 4, false},
                        {12, G, 0, noErr, 8, false},
                        {12, In, 0, scope, 0, false},
                        {13, G, 0, noErr, 8, false},
                        {14, G, 0, noErr, 4, true},
                        {14, Out, 0, scope, 0, false},
                        {16, G, 2, noErr, 8, false},
                        {16, G, 0, prop, 0, false},
                        {16, G, 6, prop, 0, false},
                        {16, Out, 2, scope, 0, false},
                        {20, G, 0, noErr, 8, false},
                        {21, G, 0, noErr, 4, true},
                        {21, In, 0, scope, 0, false},
                        {22, G, 0, noErr, 4, false},
                        {23, In, 0, noErr, 16, true},
                        {23, In, 1, elem, 0, false},
                        {24, G, 0, prop, 0, false},
                        {27, G, 0, noErr, 40, true},
                        {29, G, 0, noErr, 4, true},
                        {30, In, 1, prop, 0, false},
                        {31, G, 0, noErr, 16, false},
                        {36, G, 0, noErr, 16, true},
                        {36, Out, 0, scope, 0, false},
                        {37, G, 0, noErr, 4, true},
                        {40, In, 0, noErr, 8, true},
                        {40, Out, 0, noErr, 8, true},
                        {40, G, 0, scope, 0, false},
                        {51, Out, 0, noErr, 4, true},
                        {51, In, 3, elem, 0, false},
                        {64000, G, 0, noErr, 8, false},
                        {64000, In, 0, scope, 0, false},
                        {64007, G, 0, noErr, 4, false},
                        {64007, Out, 0, scope, 0, false},
                        {64001, G, 0, prop, 0, false},
                        {0xFFFFFFFF, G, 0, prop, 0, false},
                    });
    // IDs the unit does not support. They give the same error on all three scopes, for queries,
    // reads and writes alike, so an unknown ID is never mistaken for a wrong scope.
    for (AudioUnitPropertyID id : {5u,  6u,  7u,  9u,  10u, 15u, 17u, 18u, 19u, 25u, 26u,   28u,
                                   32u, 33u, 34u, 35u, 38u, 39u, 41u, 45u, 50u, 52u, 1000u, 63999u})
        for (AudioUnitScope s : {G, In, Out}) {
            UInt32 size = 0;
            EXPECT_EQ(host.info(id, s, 0, &size, nullptr), prop) << id;
            // One variable can be both buffer and size here because the call has to fail before it
            // writes either.
            EXPECT_EQ(host.get(id, s, 0, &size, &size), prop) << id;
            EXPECT_EQ(host.set(id, s, 0, &size, 4), prop) << id;
        }
}

// The same ProbeUnit class, created as an instrument, loses everything that depends on an input.
TEST(Properties, InstrumentHasNoInputBusBypassOrInPlace) {
    Host<ProbeUnit> host(kAudioUnitType_MusicDevice);
    const OSStatus scope = kAudioUnitErr_InvalidScope, elem = kAudioUnitErr_InvalidElement,
                   prop = kAudioUnitErr_InvalidProperty;
    // The errors differ on purpose. The stream format still knows the input scope but finds no
    // element 0 in it, whereas properties 1 and 23 have no valid scope left. Properties 21 and 29
    // are missing on the global scope, yet 21 on the input scope reports the scope, which shows
    // that the scope is checked before the property's presence.
    checkInfo(host, {{8, In, 0, elem, 0, false},
                     {8, Out, 0, noErr, 40, true},
                     {1, In, 0, scope, 0, false},
                     {23, In, 0, scope, 0, false},
                     {21, G, 0, prop, 0, false},
                     {29, G, 0, prop, 0, false},
                     {21, In, 0, scope, 0, false}});
    // Starts at a wrong value, so the zero must really have been written.
    UInt32 count = 9;
    EXPECT_EQ(host.getValue(kAudioUnitProperty_ElementCount, In, 0, count), noErr);
    EXPECT_EQ(count, 0u);
}

TEST(Properties, SidechainAddsASecondNamedInput) {
    Host<SidechainUnit> host(kAudioUnitType_MusicEffect);
    // Element 1 is the side chain and 2 is past the end. Property 30 exists only for input element
    // 1; the other two addresses report a missing property, even the one on the global scope.
    checkInfo(host, {{8, In, 1, noErr, 40, true},
                     {8, In, 2, kAudioUnitErr_InvalidElement, 0, false},
                     {23, In, 1, noErr, 16, true},
                     {30, In, 1, noErr, 8, false},
                     {30, In, 0, kAudioUnitErr_InvalidProperty, 0, false},
                     {30, G, 1, kAudioUnitErr_InvalidProperty, 0, false}});
    CFStringRef name = nullptr;
    ASSERT_EQ(host.getValue(kAudioUnitProperty_ElementName, In, 1, name), noErr);
    EXPECT_EQ(str(name), "Sidechain");
    // The caller owns the returned string and has to release it.
    CFRelease(name);
    // An unknown scope such as 7 counts zero elements and is not an error.
    struct {
        AudioUnitScope scope;
        UInt32 count;
    } counts[] = {{G, 1}, {Out, 1}, {In, 2}, {7, 0}};
    for (auto c : counts) {
        UInt32 n = 99;
        EXPECT_EQ(host.getValue(kAudioUnitProperty_ElementCount, c.scope, 0, n), noErr);
        EXPECT_EQ(n, c.count) << c.scope;
    }
    // The side-chain bus takes any count of 1 to 8, whatever the channel configurations say.
    EXPECT_EQ(host.setFormat(In, 48000, 5, 1), noErr);
    EXPECT_EQ(host.unit().sidechainFormat().mChannelsPerFrame, 5u);
    EXPECT_EQ(host.unit().inputFormat().mChannelsPerFrame, 2u);
    EXPECT_EQ(host.setFormat(In, 48000, 9, 1), kAudioUnitErr_FormatNotSupported);
}

// Either output may be null without affecting the other, so a host can ask for just the size or
// just the writable flag.
TEST(Properties, GetPropertyInfoAcceptsNullOutputs) {
    Host<ProbeUnit> host;
    EXPECT_EQ(host.info(8, Out, 0, nullptr, nullptr), noErr);
    UInt32 size = 0;
    EXPECT_EQ(host.info(8, Out, 0, &size, nullptr), noErr);
    EXPECT_EQ(size, 40u);
    Boolean w = 0;
    EXPECT_EQ(host.info(8, Out, 0, nullptr, &w), noErr);
    EXPECT_EQ(w, 1);
}

// Each call breaks a later rule than the one before it, which pins down the order of the checks.
TEST(Properties, ReadingChecksAddressThenPointersThenSize) {
    Host<ProbeUnit> host;
    Float64 latency = 0;
    UInt32 size = 8;
    // Both pointers are null as well, yet the scope error wins, so the address is checked first.
    EXPECT_EQ(host.get(12, In, 0, nullptr, nullptr), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(host.get(12, G, 0, nullptr, &size), paramErr);
    EXPECT_EQ(host.get(12, G, 0, &latency, nullptr), paramErr);
    // Four bytes cannot hold a Float64. The read is refused rather than cut short, and the size is
    // left as passed.
    size = 4;
    EXPECT_EQ(host.get(12, G, 0, &latency, &size), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(size, 4u);
    // A larger buffer is fine: the size comes back as the 8 bytes written. The value is copied out
    // with memcpy because a byte array has no alignment guarantee for Float64.
    unsigned char big[16] = {};
    size = 16;
    EXPECT_EQ(host.get(12, G, 0, big, &size), noErr);
    EXPECT_EQ(size, 8u);
    std::memcpy(&latency, big, 8);
    EXPECT_EQ(latency, 0.25);
    // Connections and render callbacks can be written but not read, although the info query
    // reports a size of 16 for both.
    AudioUnitConnection conn{};
    EXPECT_EQ(host.getValue(kAudioUnitProperty_MakeConnection, In, 0, conn),
              kAudioUnitErr_InvalidProperty);
    AURenderCallbackStruct cb{};
    EXPECT_EQ(host.getValue(kAudioUnitProperty_SetRenderCallback, In, 0, cb),
              kAudioUnitErr_InvalidProperty);
}

TEST(Properties, PlainValuesReadBack) {
    Host<ProbeUnit> host;
    Float64 d = 0;
    EXPECT_EQ(host.getValue(kAudioUnitProperty_TailTime, G, 0, d), noErr);
    EXPECT_EQ(d, 1.5);
    // Two entries of 4 bytes match the 8 bytes reported for this property, one for each default
    // channel pair.
    AUChannelInfo configs[2] = {};
    EXPECT_EQ(host.getValue(kAudioUnitProperty_SupportedNumChannels, G, 0, configs), noErr);
    EXPECT_EQ(configs[0].inChannels, 1);
    EXPECT_EQ(configs[1].outChannels, 2);
    // Start values of a new unit: 4096 frames per slice, in-place processing on, bypass and
    // offline rendering off.
    struct {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        UInt32 expected;
    } words[] = {{14, G, 4096}, {21, G, 0}, {22, G, 0}, {29, G, 1}, {37, G, 0}, {51, In, 1}};
    for (auto w : words) {
        UInt32 v = 77;
        EXPECT_EQ(host.getValue(w.id, w.scope, 0, v), noErr);
        EXPECT_EQ(v, w.expected) << w.id;
    }
    const AudioStreamBasicDescription f = host.unit().outputFormat();
    EXPECT_EQ(f.mSampleRate, 44100.0);
    // 0x29 is float (1), packed (8) and non-interleaved (32). Since each channel has its own
    // buffer, a packet is one 4-byte float however many channels there are.
    EXPECT_EQ(f.mFormatFlags, 0x29u);
    EXPECT_EQ(f.mChannelsPerFrame, 2u);
    EXPECT_EQ(f.mBytesPerPacket, 4u);
    // Answered by ProbeUnit::customProperty(), so this shows that IDs unknown to the framework
    // reach the unit.
    UInt32 custom = 0;
    EXPECT_EQ(host.getValue(64007, G, 0, custom), noErr);
    EXPECT_EQ(custom, 0xC0FFEEu);
}

// Parameter 4 is hidden, so the list jumps from 3 to 5: five IDs, 20 bytes, although the buffer
// has room for eight.
TEST(Properties, ParameterListSkipsHiddenParameters) {
    Host<ProbeUnit> host;
    AudioUnitParameterID ids[8] = {};
    UInt32 size = sizeof ids;
    ASSERT_EQ(host.get(kAudioUnitProperty_ParameterList, G, 0, ids, &size), noErr);
    ASSERT_EQ(size, 20u);
    EXPECT_EQ(std::vector<AudioUnitParameterID>(ids, ids + 5),
              (std::vector<AudioUnitParameterID>{0, 1, 2, 3, 5}));
    // The size is both input and output, so it has to be restored to the buffer's size before the
    // next read. On other scopes the list is empty rather than an error.
    size = sizeof ids;
    EXPECT_EQ(host.get(kAudioUnitProperty_ParameterList, In, 0, ids, &size), noErr);
    EXPECT_EQ(size, 0u);
}

TEST(Properties, ValueStringsAreANewArrayOfNewStrings) {
    Host<ProbeUnit> host;
    CFArrayRef array = nullptr;
    ASSERT_EQ(host.getValue(kAudioUnitProperty_ParameterValueStrings, G, 2, array), noErr);
    ASSERT_EQ(CFArrayGetCount(array), 2);
    EXPECT_EQ(str(CFArrayGetValueAtIndex(array, 0)), "Off");
    EXPECT_EQ(str(CFArrayGetValueAtIndex(array, 1)), "On");
    // A count of 1 means the caller holds the only reference, so the release below frees the
    // array.
    EXPECT_EQ(CFGetRetainCount(array), 1);
    CFRelease(array);
    // Parameter 0 has no value strings, which makes the property absent for it rather than an
    // empty array.
    EXPECT_EQ(host.getValue(kAudioUnitProperty_ParameterValueStrings, G, 0, array),
              kAudioUnitErr_InvalidProperty);
}

TEST(Properties, CocoaUINamesTheBundleRootAndTheViewFactory) {
    Host<ProbeUnit> host;
    AudioUnitCocoaViewInfo info{};
    ASSERT_EQ(host.getValue(kAudioUnitProperty_CocoaUI, G, 0, info), noErr);
    EXPECT_EQ(str(info.mCocoaAUViewClass[0]), "TOLVALITE_ViewFactory_20261110094302");
    // This test program stands where a bundle's executable would: three levels below the root.
    CF path(CFURLCopyFileSystemPath(info.mCocoaAUViewBundleLocation, kCFURLPOSIXPathStyle));
    std::string root = str(path.ref);
    // A directory URL may give a path with a trailing slash, which parent_path() below does not
    // produce. The size check keeps a lone "/" intact.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // The link exists on Linux only. From /a/Contents/MacOS/t the three parent steps give
    // /a/Contents/MacOS, /a/Contents and /a.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(root, exe.parent_path().parent_path().parent_path().string());
    // The location and the class name both come with a reference that belongs to the caller.
    CFRelease(info.mCocoaAUViewBundleLocation);
    CFRelease(info.mCocoaAUViewClass[0]);
}

// Same unit with viewFactory set to null: the query and the read must both say that the property
// does not exist.
TEST(Properties, CocoaUIIsAbsentWithoutAViewFactory) {
    Host<NoEditorUnit> host;
    UInt32 size = 0;
    EXPECT_EQ(host.info(kAudioUnitProperty_CocoaUI, G, 0, &size, nullptr),
              kAudioUnitErr_InvalidProperty);
    AudioUnitCocoaViewInfo info{};
    EXPECT_EQ(host.getValue(kAudioUnitProperty_CocoaUI, G, 0, info), kAudioUnitErr_InvalidProperty);
    // The struct was zeroed beforehand, so this shows that a refused read writes nothing into it.
    EXPECT_EQ(info.mCocoaAUViewBundleLocation, nullptr);
}

// Everything a failed write could disturb, read back through the host interface.
template <typename T> std::vector<UInt8> observable(Host<T>& host) {
    std::vector<UInt8> bytes;
    // Reads one property at element 0 and appends its raw bytes. The size must be one the property
    // accepts, or the expectation here fails.
    auto add = [&](AudioUnitPropertyID id, AudioUnitScope scope, UInt32 size) {
        std::vector<UInt8> v(size);
        UInt32 s = size;
        EXPECT_EQ(host.get(id, scope, 0, v.data(), &s), noErr) << id;
        bytes.insert(bytes.end(), v.begin(), v.end());
    };
    add(kAudioUnitProperty_StreamFormat, In, 40);
    add(kAudioUnitProperty_StreamFormat, Out, 40);
    add(kAudioUnitProperty_MaximumFramesPerSlice, G, 4);
    add(kAudioUnitProperty_BypassEffect, G, 4);
    add(kAudioUnitProperty_InPlaceProcessing, G, 4);
    add(kAudioUnitProperty_OfflineRender, G, 4);
    add(kAudioUnitProperty_PresentationLatency, Out, 8);
    add(kAudioUnitProperty_HostCallbacks, G, 40);
    // Goes by the unit's own count, not by the parameter list, so the hidden parameter is covered
    // as well. Raw bytes make the comparison exact.
    for (UInt32 id = 0; id < host.unit().parameterCount(); ++id) {
        const float v = host.param(id);
        bytes.insert(bytes.end(), reinterpret_cast<const UInt8*>(&v),
                     reinterpret_cast<const UInt8*>(&v) + 4);
    }
    // These two cannot be read as properties, so they come from the unit directly.
    const auto& c0 = host.unit().inputCallback(0);
    const auto& k0 = host.unit().inputConnection(0);
    bytes.insert(bytes.end(), reinterpret_cast<const UInt8*>(&c0),
                 reinterpret_cast<const UInt8*>(&c0) + sizeof c0);
    bytes.insert(bytes.end(), reinterpret_cast<const UInt8*>(&k0),
                 reinterpret_cast<const UInt8*>(&k0) + sizeof k0);
    // Only the low byte of the number is kept, so -1 becomes 255. The preset's name is not part of
    // the snapshot.
    bytes.push_back(UInt8(host.unit().presentPreset().presetNumber));
    return bytes;
}

// Runs one unit through a long list of bad writes and compares a full snapshot after each. The
// unit has to stay in its first state throughout, as later rows build on it.
TEST(Properties, RefusedWritesReturnTheirErrorAndChangeNothing) {
    Host<ProbeUnit> host;
    PropertyLog log;
    // Listens to properties that rows below try to write, so a notification sent before a write is
    // refused ends up in the log.
    for (AudioUnitPropertyID id : {0u, 2u, 8u, 14u, 21u, 36u})
        host.addListener(id, &PropertyLog::proc, &log);
    const auto fmt = Host<ProbeUnit>::format(48000, 1);
    const Float64 rate = 48000, latency = 3;
    // 65537 is one above the largest accepted slice of 65536; zero is one below the smallest.
    const UInt32 zero = 0, one = 1, tooMany = 65537;
    const AudioUnitConnection conn{reinterpret_cast<AudioUnit>(&log), 0, 0};
    const AURenderCallbackStruct cb{&silentRender, &log};
    CF nameRef(cfstr("Mine"));
    CF number(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &one));
    // Three bad presets: one without a name, one that asks for factory preset 0 of a unit that has
    // none, and one whose name is really a CFNumber. The last shows that the type of the name is
    // checked, not just the pointer.
    const AUPreset nullName{-1, nullptr}, factory0{0, static_cast<CFStringRef>(nameRef.ref)},
        notAString{-1, static_cast<CFStringRef>(static_cast<CFTypeRef>(number.ref))};
    const CFPropertyListRef nullPlist = nullptr, numberPlist = number.ref;
    // Sixty-four bytes, so that the largest size in the table stays inside the array.
    const UInt8 junk[64] = {1, 2, 3};
    // Most rows break a single rule. Others break two and so fix the order of the checks: a null
    // pointer to read-only property 3 gives paramErr, so pointers come before writability, and
    // element 9 of property 4 gives the parameter error, so the address comes before both.
    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        const void* data;
        UInt32 size;
        OSStatus err;
    } cases[] = {
        {8, Out, 0, &fmt, 39, kAudioUnitErr_InvalidPropertyValue},
        {8, G, 0, &fmt, 40, kAudioUnitErr_InvalidScope},
        {8, Out, 1, &fmt, 40, kAudioUnitErr_InvalidElement},
        {8, In, 1, &fmt, 40, kAudioUnitErr_InvalidElement},
        {8, Out, 0, nullptr, 40, paramErr},
        {8, Out, 0, junk, 40, kAudioUnitErr_FormatNotSupported},
        {2, Out, 0, &rate, 7, kAudioUnitErr_InvalidPropertyValue},
        {2, G, 0, &rate, 8, kAudioUnitErr_InvalidScope},
        {2, Out, 0, nullptr, 8, paramErr},
        {14, G, 0, &one, 3, kAudioUnitErr_InvalidPropertyValue},
        {14, G, 0, &zero, 4, kAudioUnitErr_InvalidPropertyValue},
        {14, G, 0, &tooMany, 4, kAudioUnitErr_InvalidPropertyValue},
        {14, In, 0, &one, 4, kAudioUnitErr_InvalidScope},
        {21, G, 0, &one, 3, kAudioUnitErr_InvalidPropertyValue},
        {21, In, 0, &one, 4, kAudioUnitErr_InvalidScope},
        {21, G, 0, nullptr, 4, paramErr},
        {29, G, 0, &zero, 2, kAudioUnitErr_InvalidPropertyValue},
        {37, G, 0, &one, 0, kAudioUnitErr_InvalidPropertyValue},
        {40, Out, 0, &latency, 7, kAudioUnitErr_InvalidPropertyValue},
        {40, G, 0, &latency, 8, kAudioUnitErr_InvalidScope},
        {1, In, 0, &conn, 15, kAudioUnitErr_InvalidPropertyValue},
        {1, Out, 0, &conn, 16, kAudioUnitErr_InvalidScope},
        {1, In, 1, &conn, 16, kAudioUnitErr_InvalidElement},
        {23, In, 0, &cb, 15, kAudioUnitErr_InvalidPropertyValue},
        {23, In, 0, nullptr, 16, paramErr},
        {27, G, 0, nullptr, 40, paramErr},
        {27, Out, 0, junk, 40, kAudioUnitErr_InvalidScope},
        {36, G, 0, &factory0, 15, kAudioUnitErr_InvalidPropertyValue},
        {36, G, 0, &nullName, 16, kAudioUnitErr_InvalidPropertyValue},
        {36, G, 0, &notAString, 16, kAudioUnitErr_InvalidPropertyValue},
        {36, G, 0, &factory0, 16, kAudioUnitErr_InvalidPropertyValue},
        {0, G, 0, &numberPlist, 7, kAudioUnitErr_InvalidPropertyValue},
        {0, G, 0, &nullPlist, 8, kAudioUnitErr_InvalidPropertyValue},
        {0, G, 0, &numberPlist, 8, kAudioUnitErr_InvalidPropertyValue},
        {0, In, 0, &numberPlist, 8, kAudioUnitErr_InvalidScope},
        {3, G, 0, junk, 64, kAudioUnitErr_PropertyNotWritable},
        {3, G, 0, nullptr, 64, paramErr},
        {4, G, 0, junk, 64, kAudioUnitErr_PropertyNotWritable},
        {4, G, 9, junk, 64, kAudioUnitErr_InvalidParameter},
        {11, G, 0, junk, 4, kAudioUnitErr_PropertyNotWritable},
        {12, G, 0, junk, 8, kAudioUnitErr_PropertyNotWritable},
        {13, G, 0, junk, 8, kAudioUnitErr_PropertyNotWritable},
        {16, G, 2, junk, 8, kAudioUnitErr_PropertyNotWritable},
        {20, G, 0, junk, 8, kAudioUnitErr_PropertyNotWritable},
        {22, G, 0, junk, 4, kAudioUnitErr_PropertyNotWritable},
        {24, G, 0, junk, 8, kAudioUnitErr_InvalidProperty},
        {31, G, 0, junk, 16, kAudioUnitErr_PropertyNotWritable},
        {64000, G, 0, junk, 8, kAudioUnitErr_PropertyNotWritable},
        {64007, G, 0, junk, 4, kAudioUnitErr_PropertyNotWritable},
        {64001, G, 0, junk, 4, kAudioUnitErr_InvalidProperty},
    };
    const std::vector<UInt8> before = observable(host);
    for (const Case& c : cases) {
        EXPECT_EQ(host.set(c.id, c.scope, c.element, c.data, c.size), c.err)
            << "property " << c.id << " scope " << c.scope << " size " << c.size;
        // Compared after each row, so the first failure names the write that caused the change.
        EXPECT_EQ(observable(host), before) << "property " << c.id;
    }
    EXPECT_TRUE(log.entries.empty());
}

// Tries one format per case on both main buses, each time on a new unit that is not initialized.
TEST(Properties, StreamFormatRules) {
    using H = Host<ProbeUnit>;
    // Starts from 48000 Hz stereo and applies one change, so a refusal can only come from the
    // aspect the case names.
    auto with = [](auto change) {
        AudioStreamBasicDescription f = H::format(48000, 2);
        change(f);
        return f;
    };
    using F = AudioStreamBasicDescription&;
    // Both rate limits are included: 8000 and 768000 pass while 7999.99 and 768000.01 fail. NaN
    // needs its own case because every ordered comparison with it is false, so a plain "too low or
    // too high" test would let it through. Three channels lie within 1 to 8 but match neither
    // channel pair. Mono is accepted while the other bus is still stereo, so the pair is not
    // judged at this point.
    struct Case {
        const char* what;
        AudioStreamBasicDescription format;
        OSStatus err;
    } cases[] = {
        {"16-bit integer", with([](F f) {
             f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsNonInterleaved;
             f.mBitsPerChannel = 16;
             f.mBytesPerFrame = f.mBytesPerPacket = 2;
         }),
         kAudioUnitErr_FormatNotSupported},
        {"interleaved", with([](F f) {
             f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
             f.mBytesPerFrame = f.mBytesPerPacket = 8;
         }),
         kAudioUnitErr_FormatNotSupported},
        {"not float", with([](F f) { f.mFormatFlags = kAudioFormatFlagIsNonInterleaved; }),
         kAudioUnitErr_FormatNotSupported},
        {"other codec", with([](F f) { f.mFormatID = fourCC("aac "); }),
         kAudioUnitErr_FormatNotSupported},
        {"2 frames/packet", with([](F f) { f.mFramesPerPacket = 2; }),
         kAudioUnitErr_FormatNotSupported},
        {"64-bit", with([](F f) { f.mBitsPerChannel = 64; }), kAudioUnitErr_FormatNotSupported},
        {"9 channels", with([](F f) { f.mChannelsPerFrame = 9; }),
         kAudioUnitErr_FormatNotSupported},
        {"0 channels", with([](F f) { f.mChannelsPerFrame = 0; }),
         kAudioUnitErr_FormatNotSupported},
        {"3 channels", with([](F f) { f.mChannelsPerFrame = 3; }),
         kAudioUnitErr_FormatNotSupported},
        {"7999.99 Hz", with([](F f) { f.mSampleRate = 7999.99; }),
         kAudioUnitErr_FormatNotSupported},
        {"768000.01 Hz", with([](F f) { f.mSampleRate = 768000.01; }),
         kAudioUnitErr_FormatNotSupported},
        {"NaN Hz", with([](F f) { f.mSampleRate = std::nan(""); }),
         kAudioUnitErr_FormatNotSupported},
        {"infinite Hz", with([](F f) { f.mSampleRate = INFINITY; }),
         kAudioUnitErr_FormatNotSupported},
        {"8000 Hz", with([](F f) { f.mSampleRate = 8000; }), noErr},
        {"768000 Hz", with([](F f) { f.mSampleRate = 768000; }), noErr},
        {"odd packet size, big-endian bit", with([](F f) {
             f.mBytesPerPacket = 999;
             f.mFormatFlags |= kAudioFormatFlagIsBigEndian;
         }),
         noErr},
        {"mono", with([](F f) { f.mChannelsPerFrame = 1; }), noErr},
    };
    for (AudioUnitScope scope : {In, Out})
        for (const Case& c : cases) {
            // A new unit for each case, so an accepted format cannot become the starting point of
            // the next one.
            H host;
            // The output format also stands in for the input here, which works only as long as
            // both buses start out equal.
            const AudioStreamBasicDescription before = host.unit().outputFormat();
            EXPECT_EQ(host.setValue(kAudioUnitProperty_StreamFormat, scope, 0, c.format), c.err)
                << c.what;
            AudioStreamBasicDescription now{};
            ASSERT_EQ(host.getValue(kAudioUnitProperty_StreamFormat, scope, 0, now), noErr);
            if (c.err != noErr) {
                EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0) << c.what;
                continue;
            }
            // Only the rate and the channel count are taken from the host. The odd packet size 999
            // must read back as 4, and the big-endian bit must be gone.
            EXPECT_EQ(now.mSampleRate, c.format.mSampleRate) << c.what;
            EXPECT_EQ(now.mChannelsPerFrame, c.format.mChannelsPerFrame);
            // Normalised: whatever else the host passed is not kept.
            EXPECT_EQ(now.mFormatFlags, 0x29u) << c.what;
            EXPECT_EQ(now.mBytesPerPacket, 4u);
            EXPECT_EQ(now.mReserved, 0u);
        }
}

// Checks which notifications a format change sends, in which order, and that an unchanged format
// sends none.
TEST(Properties, FormatChangesNotifyStreamFormatThenSampleRateOnce) {
    Host<ProbeUnit> host;
    PropertyLog log;
    // Registered in the opposite order to the one expected below, so the log shows the order of
    // the notifications and not that of the registrations.
    host.addListener(kAudioUnitProperty_SampleRate, &PropertyLog::proc, &log);
    host.addListener(kAudioUnitProperty_StreamFormat, &PropertyLog::proc, &log);
    ASSERT_EQ(host.setFormat(Out, 48000, 2), noErr);
    // The rate went from 44100 to 48000, so the one write reports both properties, each against
    // the output bus.
    EXPECT_EQ(log.entries, (std::vector<PropertyLog::Entry>{{8, Out, 0}, {2, Out, 0}}));
    EXPECT_EQ(host.unit().inputFormat().mSampleRate, 44100.0) << "input stays independent";
    ASSERT_EQ(host.setFormat(Out, 48000, 2), noErr);
    EXPECT_EQ(log.entries.size(), 2u) << "unchanged format: no notification";

    // Writing just the rate changes the stream format too, so it adds two more entries, starting
    // with the format on the input bus.
    const Float64 rate = 96000;
    ASSERT_EQ(host.setValue(kAudioUnitProperty_SampleRate, In, 0, rate), noErr);
    EXPECT_EQ(log.entries.size(), 4u);
    EXPECT_EQ(log.entries[2], (PropertyLog::Entry{8, In, 0}));
    Float64 read = 0;
    EXPECT_EQ(host.getValue(kAudioUnitProperty_SampleRate, In, 0, read), noErr);
    EXPECT_EQ(read, 96000.0);
}

TEST(Properties, FormatsAreFrozenWhileInitialized) {
    Host<ProbeUnit> host;
    // Both buses get the same rate and channel count before initialization, so the unit starts
    // with a matching pair.
    ASSERT_EQ(host.setFormat(In, 48000, 2), noErr);
    ASSERT_EQ(host.setFormat(Out, 48000, 2), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    // Starts as 1 so that the 0 must come from the call.
    Boolean writable = 1;
    ASSERT_EQ(host.info(kAudioUnitProperty_StreamFormat, Out, 0, nullptr, &writable), noErr);
    EXPECT_EQ(writable, 0);
    // The comparison with the current format comes before the frozen check, so hosts may repeat a
    // format at any time.
    EXPECT_EQ(host.setFormat(Out, 48000, 2), noErr) << "unchanged is accepted";
    EXPECT_EQ(host.setFormat(Out, 96000, 2), kAudioUnitErr_Initialized);
    EXPECT_EQ(host.setFormat(Out, 48000, 1), kAudioUnitErr_Initialized);
    // Three channels are refused for the format and not for the state, so validity is checked
    // before initialization.
    EXPECT_EQ(host.setFormat(Out, 48000, 3), kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(host.unit().outputFormat().mSampleRate, 48000.0);
    ASSERT_EQ(host.uninitialize(), noErr);
    // Uninitializing lifts the freeze; the same change was refused a few lines above.
    EXPECT_EQ(host.setFormat(Out, 96000, 2), noErr);
}

TEST(Properties, MaximumFramesPerSlice) {
    Host<ProbeUnit> host;
    PropertyLog log;
    host.addListener(kAudioUnitProperty_MaximumFramesPerSlice, &PropertyLog::proc, &log);
    // 4096 is the starting value, so this write succeeds without a notification.
    EXPECT_EQ(host.setValue(14, G, 0, UInt32{4096}), noErr);
    EXPECT_TRUE(log.entries.empty()) << "writing the current value";
    // 65536 and 1 are the two ends of the accepted range. Each is a real change, which gives the
    // two entries counted below.
    EXPECT_EQ(host.setValue(14, G, 0, UInt32{65536}), noErr);
    EXPECT_EQ(host.unit().maximumFramesPerSlice(), 65536u);
    EXPECT_EQ(host.setValue(14, G, 0, UInt32{1}), noErr);
    EXPECT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(host.unit().prepares, 0) << "not initialised: nothing prepared";

    ASSERT_EQ(host.initialize(), noErr);
    EXPECT_EQ(host.unit().log, "PR");
    // Unlike a stream format, the slice size may change while initialized. The unit is prepared
    // and reset again at once, so the log grows from "PR" to "PRPR" and the new size reaches
    // prepare().
    EXPECT_EQ(host.setValue(14, G, 0, UInt32{512}), noErr);
    EXPECT_EQ(host.unit().log, "PRPR");
    EXPECT_EQ(host.unit().preparedFrames, 512u);
    EXPECT_EQ(log.entries.back(), (PropertyLog::Entry{14, G, 0}));
}

TEST(Properties, BypassNotifiesEveryWriteAndResetsWhenLeftWhileInitialized) {
    Host<ProbeUnit> host;
    PropertyLog log;
    host.addListener(kAudioUnitProperty_BypassEffect, &PropertyLog::proc, &log);
    // Writing 1 and then 7 leaves bypass on both times, yet both writes notify. This differs from
    // formats and the slice size, where an unchanged value is silent.
    EXPECT_EQ(host.setValue(21, G, 0, UInt32{1}), noErr);
    EXPECT_EQ(host.setValue(21, G, 0, UInt32{7}), noErr);
    EXPECT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(host.setValue(21, G, 0, UInt32{0}), noErr);
    EXPECT_EQ(host.unit().resets, 0) << "not initialised";

    ASSERT_EQ(host.initialize(), noErr);
    // Initialization resets the unit itself, so the later checks compare with the count taken
    // after it.
    const int resets = host.unit().resets;
    EXPECT_EQ(host.setValue(21, G, 0, UInt32{0}), noErr);
    EXPECT_EQ(host.unit().resets, resets) << "no change";
    EXPECT_EQ(host.setValue(21, G, 0, UInt32{1}), noErr);
    EXPECT_EQ(host.unit().resets, resets) << "switching on";
    // Leaving bypass is the one step here that resets.
    EXPECT_EQ(host.setValue(21, G, 0, UInt32{0}), noErr);
    EXPECT_EQ(host.unit().resets, resets + 1);
    // Three writes before initialization and three after it, each with its own entry.
    EXPECT_EQ(log.entries.size(), 6u);
    UInt32 status[2] = {9, 9};
    // With bypass on, the second status word has to read 1 and the first 0. Both start at 9, so
    // neither can pass by being left alone.
    ASSERT_EQ(host.setValue(21, G, 0, UInt32{1}), noErr);
    ASSERT_EQ(host.getValue(kRenderStatusProperty, G, 0, status), noErr);
    EXPECT_EQ(status[0], 0u);
    EXPECT_EQ(status[1], 1u);
}

// An input has one source at a time: setting a connection drops the callback and the reverse, but
// a null source or callback drops nothing.
TEST(Properties, ConnectionAndRenderCallbackReplaceEachOther) {
    Host<ProbeUnit> host;
    int tag = 0;
    const auto proc = &silentRender;
    // The null variants keep other fields set, a context pointer here and output number 5 below,
    // so only the null procedure or null source unit can decide the outcome.
    const AURenderCallbackStruct cb{proc, &tag}, nullCb{nullptr, &tag};
    // The address of a local integer takes the place of a unit. It is only stored and compared, so
    // it must not be rendered from.
    const AudioUnitConnection conn{reinterpret_cast<AudioUnit>(&tag), 3, 0},
        nullConn{nullptr, 5, 0};
    // A reference to the live unit, so each check below sees the state after the latest write.
    const ProbeUnit& u = host.unit();

    ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, In, 0, cb), noErr);
    ASSERT_EQ(host.setValue(kAudioUnitProperty_MakeConnection, In, 0, conn), noErr);
    EXPECT_EQ(u.inputCallback(0).inputProc, nullptr);
    // The source's output number is kept as given, here 3.
    EXPECT_EQ(u.inputConnection(0).sourceOutputNumber, 3u);
    // The connection set above has to survive this write.
    ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, In, 0, nullCb), noErr);
    EXPECT_NE(u.inputConnection(0).sourceAudioUnit, nullptr) << "a null callback clears nothing";
    ASSERT_EQ(host.setValue(kAudioUnitProperty_SetRenderCallback, In, 0, cb), noErr);
    EXPECT_EQ(u.inputConnection(0).sourceAudioUnit, nullptr);
    // The callback set just before has to survive, in the same way.
    ASSERT_EQ(host.setValue(kAudioUnitProperty_MakeConnection, In, 0, nullConn), noErr);
    EXPECT_EQ(u.inputCallback(0).inputProc, proc) << "a null source clears nothing";
}

TEST(Properties, StoredSwitchesAndRecords) {
    Host<ProbeUnit> host;
    // Any non-zero word is stored as 1, so 5 and 2 both read back as 1. Each switch is then
    // cleared again to show that 0 is stored too.
    struct {
        AudioUnitPropertyID id;
        UInt32 written, read;
    } flags[] = {{29, 5, 1}, {29, 0, 0}, {37, 2, 1}, {37, 0, 0}};
    for (auto f : flags) {
        UInt32 v = 99;
        ASSERT_EQ(host.setValue(f.id, G, 0, f.written), noErr);
        ASSERT_EQ(host.getValue(f.id, G, 0, v), noErr);
        EXPECT_EQ(v, f.read) << f.id;
    }
    Float64 latency = 0;
    // Written on the input scope and read on the output scope, which shows that the two share one
    // value.
    ASSERT_EQ(host.setValue(kAudioUnitProperty_PresentationLatency, In, 0, Float64{0.125}), noErr);
    ASSERT_EQ(host.getValue(kAudioUnitProperty_PresentationLatency, Out, 0, latency), noErr);
    EXPECT_EQ(latency, 0.125);
    EXPECT_EQ(host.setValue(kAudioUnitProperty_ShouldAllocateBuffer, Out, 0, UInt32{0}), noErr);

    // HostCallbacks: zeroed, then as many bytes as given (at most 40) copied in.
    HostCallbackInfo full;
    // Fills all 40 bytes with a non-zero pattern, so bytes left over from this write would show up
    // after the short one below.
    std::memset(&full, 0x5A, sizeof full);
    ASSERT_EQ(host.setValue(kAudioUnitProperty_HostCallbacks, G, 0, full), noErr);
    const UInt8 eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(host.set(kAudioUnitProperty_HostCallbacks, G, 0, eight, 8), noErr);
    UInt8 read[40];
    UInt32 size = 40;
    ASSERT_EQ(host.get(kAudioUnitProperty_HostCallbacks, G, 0, read, &size), noErr);
    EXPECT_EQ(std::memcmp(read, eight, 8), 0);
    // Bytes 8 to 39 must be zero, not 0x5A: a short write replaces the whole record.
    for (int i = 8; i < 40; ++i)
        EXPECT_EQ(read[i], 0) << i;
    // Sixty-four bytes are accepted even though the record holds 40. The empty write that follows
    // clears the record, so the first byte reads 0 and not 0x11.
    std::vector<UInt8> longer(64, 0x11);
    ASSERT_EQ(host.set(kAudioUnitProperty_HostCallbacks, G, 0, longer.data(), 64), noErr);
    ASSERT_EQ(host.set(kAudioUnitProperty_HostCallbacks, G, 0, longer.data(), 0), noErr);
    ASSERT_EQ(host.get(kAudioUnitProperty_HostCallbacks, G, 0, read, &size), noErr);
    EXPECT_EQ(read[0], 0);
}

// A listener that unregisters itself while it is being called, which changes the listener list in
// the middle of a delivery.
struct SelfRemoving {
    Host<ProbeUnit>* host;
    int calls = 0;
    static void proc(void* data, AudioUnit, AudioUnitPropertyID id, AudioUnitScope,
                     AudioUnitElement) {
        // The context pointer is the object given to addListener(), which has to outlive the
        // registration.
        auto* self = static_cast<SelfRemoving*>(data);
        ++self->calls;
        // Removal goes by property ID and procedure, so the other listener on the same property
        // stays registered.
        self->host->removeListener(id, &SelfRemoving::proc);
    }
};

TEST(Properties, AListenerRemovingItselfDoesNotStopDeliveryToLaterOnes) {
    Host<ProbeUnit> host;
    SelfRemoving first{&host};
    PropertyLog later;
    // The order matters: the self-removing listener has to come first for its removal to be able
    // to make the delivery skip the next one.
    host.addListener(8, &SelfRemoving::proc, &first);
    host.addListener(8, &PropertyLog::proc, &later);
    ASSERT_EQ(host.setFormat(Out, 48000, 1), noErr);
    EXPECT_EQ(first.calls, 1);
    // The later listener still gets the notification during which the first one left.
    EXPECT_EQ(later.entries, (std::vector<PropertyLog::Entry>{{8, Out, 0}}));
    // A second change shows that the removal lasted: the first count stays at 1 while the later
    // listener reaches two entries.
    ASSERT_EQ(host.setFormat(Out, 96000, 1), noErr);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(later.entries.size(), 2u);
}

} // namespace
} // namespace zk::test
