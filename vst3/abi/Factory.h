// What a module exports: its entry points, and the factory that lists its classes and makes
// them.
#pragma once

#include "Unknown.h"

#include <cstddef>

namespace zk::vst3 {

struct PFactoryInfo {
    enum : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0, // class list may change between loads: never cached
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4, // the classes' strings are UTF-16 (PClassInfoW); every plug-in today
    };
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

// Class categories a host looks for.
inline constexpr CString kVstAudioEffectClass = "Audio Module Class";
inline constexpr CString kVstComponentControllerClass = "Component Controller Class";

struct PClassInfo {
    enum : int32 { kManyInstances = 0x7FFFFFFF };
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// Component flags of PClassInfo2/PClassInfoW::classFlags.
enum ComponentFlags : uint32 {
    kDistributable = 1 << 0, // processor and controller may run apart
    kSimpleModeSupported = 1 << 1,
};

struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128]; // "Fx", "Fx|Dynamics|Stereo": '|'-separated
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// PClassInfo2 with the user-visible strings in UTF-16.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

// All factory calls: [main].
class IPluginFactory : public FUnknown {
public:
    static constexpr Uid kIid{0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F};

    virtual tresult getFactoryInfo(PFactoryInfo* info) noexcept = 0;
    virtual int32 countClasses() noexcept = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) noexcept = 0;
    // A new instance of class `cid`, as interface `iid`, with one reference for the caller.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) noexcept = 0;

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
public:
    static constexpr Uid kIid{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB};

    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) noexcept = 0;

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static constexpr Uid kIid{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931};

    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) noexcept = 0;
    virtual tresult setHostContext(FUnknown* context) noexcept = 0;

protected:
    ~IPluginFactory3() = default;
};

// The module's exported C functions, by these names. The host calls ModuleEntry with the
// dlopen handle before anything else and ModuleExit last; GetPluginFactory hands out the
// factory with a reference for the caller.
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void* sharedLibraryHandle);
using ModuleExitProc = bool (*)();
inline constexpr CString kGetFactoryName = "GetPluginFactory";
inline constexpr CString kModuleEntryName = "ModuleEntry";
inline constexpr CString kModuleExitName = "ModuleExit";

static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, cardinality) == 16 &&
              offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
              offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

} // namespace zk::vst3
