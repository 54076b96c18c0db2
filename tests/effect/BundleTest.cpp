// The assembled bundle as a foreign host finds it: its layout, its one exported entry, and an
// instance opened from it through the platform's host runtime.
#include "RenderStatus.h"
#include "zkplatform/AudioUnitHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Tests here touch the plug-in only through files on disk, the dynamic loader and the host
// runtime's C calls, so they cover what linking the effect's sources into a test would not. The
// first two inspect the directory tree and the binary's symbol table. The others open the bundle,
// create instances from it, drive them through properties and rendering, then dispose of the
// instances before closing the bundle they came from. The two connection tests build planar stereo
// buffer lists by hand and differ in wiring: a chain that must render and a loop that must fail.
const std::filesystem::path kBundle = ZK_TEST_BUNDLE_DIR;
const std::filesystem::path kBinary = kBundle / "Contents/x86_64-linux/TolvaLite.so";

TEST(Bundle, LayoutAndManifest) {
    EXPECT_TRUE(std::filesystem::is_regular_file(kBinary));
    EXPECT_TRUE(std::filesystem::is_regular_file(kBinary.parent_path() / "libzkplatform.so.1"));
    std::ifstream in(kBundle / "Contents/Resources/manifest.json");
    // Parsing throws if the file is missing or malformed, and at() throws on an absent key, so
    // either case fails the test instead of comparing against an empty value.
    const nlohmann::json m = nlohmann::json::parse(in);
    EXPECT_EQ(m.at("name"), "TolvaLite");
    EXPECT_EQ(m.at("type"), "aufx");
    EXPECT_EQ(m.at("subtype"), "tvlt");
    EXPECT_EQ(m.at("manufacturer"), "Zlvk");
    EXPECT_EQ(m.at("factory"), "TolvaLiteFactory");
    EXPECT_EQ(m.at("executable"), "TolvaLite.so");
    // Only the type is checked, so a version bump needs no edit here.
    EXPECT_TRUE(m.at("version").is_string());
}

TEST(Bundle, ExportsTheFactoryAndHidesTheFramework) {
    // RTLD_NOW resolves every function at load time, so a missing dependency shows up here and not
    // at some later call.
    void* image = dlopen(kBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(image, nullptr) << dlerror();
    EXPECT_NE(dlsym(image, "TolvaLiteFactory"), nullptr);
    // The names are mangled because dlsym looks up raw symbols. A search through a handle also
    // covers the libraries loaded as its dependencies, so null means that none of them exports the
    // name. Keep each string in step with its function's signature, since dlsym returns null for a
    // name that exists nowhere too.
    for (const char* hidden :
         {"_ZN2zk13AudioUnitBase12setParameterEjjjfj", "_ZN2zk13AudioUnitBaseD2Ev",
          "_ZN9TolvaLiteC1EP23ComponentInstanceRecordRK25AudioComponentDescription",
          "_ZN2zk4host16MainThreadSignalC1EPFvPvES2_"})
        EXPECT_EQ(dlsym(image, hidden), nullptr) << hidden;
    dlclose(image);
}

TEST(Bundle, OpensThroughTheHostRuntime) {
    ZKBundleRef bundle = nullptr;
    ASSERT_EQ(ZKBundleOpen(kBundle.c_str(), &bundle), noErr) << ZKBundleLastError();
    const AudioComponentDescription* d = ZKBundleGetDescription(bundle);
    EXPECT_EQ(d->componentType, UInt32(kAudioUnitType_Effect));
    AudioComponentInstance unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(bundle, &unit), noErr);
    // Starts at 0, a value the meter is not expected to return, so reading -20 proves that the
    // call wrote the result.
    AudioUnitParameterValue meter = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit, 4, kAudioUnitScope_Global, 0, &meter), noErr);
    EXPECT_EQ(meter, -20.0f);
    // 2.5 lies inside the knob's range and is exact in binary, so neither clamping nor rounding
    // can disturb the equality check below.
    EXPECT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 2.5f, 0), noErr);
    AudioUnitParameterValue bass = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &bass), noErr);
    EXPECT_EQ(bass, 2.5f) << "the value survives the call prototype";
    AudioUnitCocoaViewInfo view{};
    UInt32 size = sizeof view;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0,
                                   &view, &size),
              noErr);
    char path[4096] = {};
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(view.mCocoaAUViewBundleLocation, true,
                                                 reinterpret_cast<UInt8*>(path), sizeof path));
    // Both sides are canonicalised because the same directory may be spelled with symlinks or
    // relative parts.
    EXPECT_EQ(std::filesystem::canonical(path), std::filesystem::canonical(kBundle));
    // The property hands its caller references to the URL and the class name, and both are
    // released here.
    CFRelease(view.mCocoaAUViewBundleLocation);
    CFRelease(view.mCocoaAUViewClass[0]);
    // The instance goes first, because its code comes from the bundle.
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
    ZKBundleClose(bundle);
}

OSStatus ramp(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
              AudioBufferList* list) {
    // Each buffer is one channel and gets the same samples. The ramp runs from 0 to 0.099 and
    // restarts every 100 frames and at every call, so a 512-frame block ends on 0.011 and the next
    // begins at 0.
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
        for (UInt32 i = 0; i < frames; ++i)
            static_cast<float*>(list->mBuffers[c].mData)[i] = 0.001f * float(i % 100);
    return noErr;
}

TEST(Bundle, AConnectedUnitIsPulledThroughTheHostRuntime) {
    ZKBundleRef bundle = nullptr;
    ASSERT_EQ(ZKBundleOpen(kBundle.c_str(), &bundle), noErr) << ZKBundleLastError();
    AudioComponentInstance upstream = nullptr, downstream = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(bundle, &upstream), noErr);
    ASSERT_EQ(AudioComponentInstanceNew(bundle, &downstream), noErr);
    const AURenderCallbackStruct cb{&ramp, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(upstream, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &cb, sizeof cb),
              noErr);
    // Output 0 of the upstream unit feeds input 0 of the downstream one. Only the upstream unit
    // has a callback, so the signal has a single way in.
    const AudioUnitConnection link{upstream, 0, 0};
    ASSERT_EQ(AudioUnitSetProperty(downstream, kAudioUnitProperty_MakeConnection,
                                   kAudioUnitScope_Input, 0, &link, sizeof link),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(upstream), noErr);
    ASSERT_EQ(AudioUnitInitialize(downstream), noErr);

    std::vector<float> samples(2 * 512);
    // AudioBufferList declares room for one buffer, so a stereo list needs space for one more
    // behind it. The alignment suits the pointers inside.
    alignas(16) unsigned char bytes[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(bytes);
    list->mNumberBuffers = 2;
    AudioBuffer* buffers = list->mBuffers;
    // One channel per buffer, 512 floats of 4 bytes each; channel 1 starts at sample 512 of the
    // shared vector.
    for (UInt32 c = 0; c < 2; ++c)
        buffers[c] = AudioBuffer{1, 512 * 4, samples.data() + c * 512};
    AudioTimeStamp ts{};
    for (int block = 0; block < 4; ++block) {
        // Reset for each block because the render call may write to the flags.
        AudioUnitRenderActionFlags flags = 0;
        ASSERT_EQ(AudioUnitRender(downstream, &flags, &ts, 0, 512, list), noErr);
        ts.mSampleTime += 512;
    }
    // The test renders only the downstream unit, so an upstream count of 4 can come only from
    // being pulled through the connection.
    for (AudioComponentInstance unit : {upstream, downstream}) {
        UInt32 status[2] = {};
        UInt32 size = sizeof status;
        ASSERT_EQ(AudioUnitGetProperty(unit, zk::kRenderStatusProperty, kAudioUnitScope_Global, 0,
                                       status, &size),
                  noErr);
        EXPECT_EQ(status[0], 4u) << "both units rendered every block";
    }
    EXPECT_EQ(AudioComponentInstanceDispose(downstream), noErr);
    EXPECT_EQ(AudioComponentInstanceDispose(upstream), noErr);
    ZKBundleClose(bundle);
}

// A unit fed by itself is refused; two units fed by each other render an error instead of
// recursing until the stack runs out.
TEST(Bundle, UnitsConnectedInACycleRefuseInsteadOfRecursing) {
    ZKBundleRef bundle = nullptr;
    ASSERT_EQ(ZKBundleOpen(kBundle.c_str(), &bundle), noErr) << ZKBundleLastError();
    AudioComponentInstance a = nullptr, b = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(bundle, &a), noErr);
    ASSERT_EQ(AudioComponentInstanceNew(bundle, &b), noErr);
    const auto connect = [](AudioComponentInstance to, AudioComponentInstance from) {
        const AudioUnitConnection link{from, 0, 0};
        return AudioUnitSetProperty(to, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0,
                                    &link, sizeof link);
    };
    // Self-connection is caught when the property is set. The longer loop below is accepted at
    // that stage, each link being valid by itself, and only rendering reveals it.
    EXPECT_EQ(connect(a, a), kAudioUnitErr_InvalidPropertyValue);
    ASSERT_EQ(connect(a, b), noErr);
    ASSERT_EQ(connect(b, a), noErr);
    ASSERT_EQ(AudioUnitInitialize(a), noErr);
    ASSERT_EQ(AudioUnitInitialize(b), noErr);
    std::vector<float> samples(2 * 512);
    alignas(16) unsigned char bytes[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(bytes);
    list->mNumberBuffers = 2;
    for (UInt32 c = 0; c < 2; ++c)
        list->mBuffers[c] = AudioBuffer{1, 512 * 4, samples.data() + c * 512};
    AudioTimeStamp ts{};
    AudioUnitRenderActionFlags flags = 0;
    // Rendering a pulls b, which pulls a while a is still busy. The error has to travel back
    // through b to this outer call.
    EXPECT_EQ(AudioUnitRender(a, &flags, &ts, 0, 512, list),
              kAudioUnitErr_CannotDoInCurrentContext);
    // In a loop there is no order that disposes of every source last, so b is still connected to a
    // when a goes away, and both calls must succeed all the same.
    EXPECT_EQ(AudioComponentInstanceDispose(a), noErr);
    EXPECT_EQ(AudioComponentInstanceDispose(b), noErr);
    ZKBundleClose(bundle);
}

} // namespace
