// A host that links nothing of ours: it loads the built bundle's executable with dlopen,
// opens an instance through the exported factory with a handle of its own making and drives
// it through Lookup alone. The executable must find its platform library by itself, and the
// runtime inside it must cope with a handle it never handed out.
#include "zkplatform/AudioUnit.h" // records and numbers only; no function of ours is called

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>

namespace {

const std::string kExecutable = std::string(ZK_BUNDLE_DIR) + "/Contents/x86_64-linux/TolvaLite.so";

using GetParameterFn = OSStatus (*)(void*, AudioUnitParameterID, AudioUnitScope, AudioUnitElement,
                                    AudioUnitParameterValue*);
using SetParameterFn = OSStatus (*)(void*, AudioUnitParameterID, AudioUnitScope, AudioUnitElement,
                                    AudioUnitParameterValue, UInt32);
using GetPropertyFn = OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement,
                                   void*, UInt32*);
using SetPropertyFn = OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement,
                                   const void*, UInt32);
using InitializeFn = OSStatus (*)(void*);
using RenderFn = OSStatus (*)(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                              UInt32, AudioBufferList*);

// The host's own instance record; the plug-in may only hand it back.
struct ForeignInstance {
    char tag[32] = "foreign host instance";
};

class ForeignHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kExecutable))
            GTEST_SKIP() << "no bundle built at " << ZK_BUNDLE_DIR;
        // Nothing of ours is in the process before the bundle first comes in.
        if (!dlopen(kExecutable.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            ASSERT_EQ(dlopen("libzkplatform.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr);
        }
        image = dlopen(kExecutable.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(image, nullptr) << dlerror();
        auto factory =
            reinterpret_cast<AudioComponentFactoryFunction>(dlsym(image, "TolvaLiteFactory"));
        ASSERT_NE(factory, nullptr);
        const AudioComponentDescription description{kAudioUnitType_Effect, 0x74766c74 /* tvlt */,
                                                    0x5a6c766b /* Zlvk */, 0, 0};
        plugin = factory(&description);
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(plugin->Open(plugin, reinterpret_cast<AudioComponentInstance>(&instance)), noErr);
        opened = true;
    }
    void TearDown() override {
        if (opened) {
            EXPECT_EQ(plugin->Close(plugin), noErr);
        }
        // The image stays loaded: the plug-in may have left work behind for the process.
    }
    template <typename Fn> Fn method(SInt16 selector) const {
        return reinterpret_cast<Fn>(plugin->Lookup(selector));
    }
    template <typename Fn> Fn platformCall(const char* name) const {
        return reinterpret_cast<Fn>(dlsym(image, name)); // found through the bundle's dependencies
    }

    void* image = nullptr;
    AudioComponentPlugInInterface* plugin = nullptr;
    ForeignInstance instance;
    bool opened = false;
};

TEST_F(ForeignHost, ThePlatformLibraryComesFromTheBundle) {
    void* platform = dlopen("libzkplatform.so.1", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(platform, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(platform, RTLD_DI_LINKMAP, &map), 0);
    EXPECT_EQ(std::filesystem::canonical(map->l_name).parent_path(),
              std::filesystem::canonical(kExecutable).parent_path());
    dlclose(platform);
}

TEST_F(ForeignHost, ParametersThroughLookup) {
    auto get = method<GetParameterFn>(kAudioUnitGetParameterSelect);
    auto set = method<SetParameterFn>(kAudioUnitSetParameterSelect);
    ASSERT_TRUE(get && set);
    AudioUnitParameterValue v = -1;
    EXPECT_EQ(get(plugin, 4, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, -20.f);
    EXPECT_EQ(set(plugin, 0, kAudioUnitScope_Global, 0, 3.5f, 0), noErr);
    EXPECT_EQ(get(plugin, 0, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, 3.5f);
    EXPECT_EQ(plugin->Lookup(8), nullptr);
}

TEST_F(ForeignHost, PropertiesAndSavedState) {
    auto getProperty = method<GetPropertyFn>(kAudioUnitGetPropertySelect);
    auto setProperty = method<SetPropertyFn>(kAudioUnitSetPropertySelect);
    ASSERT_TRUE(getProperty && setProperty);
    UInt32 ids[5] = {};
    UInt32 size = sizeof ids;
    ASSERT_EQ(getProperty(plugin, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids,
                          &size),
              noErr);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(ids[4], 4u);

    CFPropertyListRef state = nullptr;
    size = sizeof state;
    ASSERT_EQ(
        getProperty(plugin, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size),
        noErr);
    auto count = platformCall<CFIndex (*)(CFDictionaryRef)>("CFDictionaryGetCount");
    auto release = platformCall<void (*)(CFTypeRef)>("CFRelease");
    ASSERT_TRUE(count && release);
    EXPECT_EQ(count(static_cast<CFDictionaryRef>(state)), 6);
    // Restoring tells the parameter listeners about the foreign handle: the runtime must take
    // it as a key only.
    EXPECT_EQ(setProperty(plugin, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                          sizeof state),
              noErr);
    release(state);
}

struct TwoBuffers {
    AudioBufferList list;
    AudioBuffer second;
};

TEST_F(ForeignHost, RenderFromTheHostsCallbackAndFromAForeignConnection) {
    auto initialize = method<InitializeFn>(kAudioUnitInitializeSelect);
    auto render = method<RenderFn>(kAudioUnitRenderSelect);
    auto setProperty = method<SetPropertyFn>(kAudioUnitSetPropertySelect);
    ASSERT_TRUE(initialize && render && setProperty);
    ASSERT_EQ(initialize(plugin), noErr); // the default formats: 44100 Hz stereo

    AURenderCallbackStruct input{[](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                    UInt32, UInt32 frames, AudioBufferList* data) -> OSStatus {
                                     for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
                                         auto* s = static_cast<float*>((data->mBuffers + b)->mData);
                                         for (UInt32 k = 0; k < frames; ++k)
                                             s[k] = 0.25f;
                                     }
                                     return noErr;
                                 },
                                 nullptr};
    ASSERT_EQ(setProperty(plugin, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                          &input, sizeof input),
              noErr);
    float left[64] = {}, right[64] = {};
    TwoBuffers io{};
    io.list.mNumberBuffers = 2;
    io.list.mBuffers[0] = {1, sizeof left, left};
    io.second = {1, sizeof right, right};
    AudioTimeStamp ts{};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(render(plugin, &flags, &ts, 0, 64, &io.list), noErr);

    // A connection to a unit of the host's own: the plug-in pulls it through AudioUnitRender,
    // which must refuse the unknown handle rather than follow it.
    ForeignInstance source;
    const AudioUnitConnection connection{reinterpret_cast<AudioUnit>(&source), 0, 0};
    ASSERT_EQ(setProperty(plugin, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0,
                          &connection, sizeof connection),
              noErr);
    EXPECT_EQ(render(plugin, &flags, &ts, 0, 64, &io.list), paramErr);
    EXPECT_STREQ(source.tag, "foreign host instance");
}

} // namespace
