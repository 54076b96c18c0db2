// The module's entry points and its factory: the two classes of Classes.h, each made as one
// PlugIn object. The factory is one static object for the life of the module (its reference
// counting is a formality). Every call [main].
#include "abi/Factory.h"
#include "Barrier.h"
#include "Classes.h"
#include "PlugIn.h"
#include "Text.h"

#include <cstring>
#include <new>

namespace zk::vst3 {
namespace {

using plugin::guarded;

// Our ASCII text into a record's field of either width.
template <size_t N> void put(char (&to)[N], const char* from) {
    std::strncpy(to, from, N - 1);
    to[N - 1] = 0;
}
template <size_t N> void put(char16 (&to)[N], const char* from) {
    copyText(to, from);
}

const ClassDef* classAt(int32 index) {
    return index >= 0 && index < kClassCount ? &kClasses[index] : nullptr;
}

// PClassInfo2 or PClassInfoW: the same fields, the user-visible ones in 8 or 16 bits.
template <typename Info> tresult describe(int32 index, Info* info) {
    const ClassDef* c = classAt(index);
    if (c == nullptr || info == nullptr) return kInvalidArgument;
    *info = Info{};
    std::memcpy(info->cid, c->cid.bytes, sizeof(TUID));
    info->cardinality = PClassInfo::kManyInstances;
    put(info->category, kVstAudioEffectClass);
    put(info->name, c->name);
    info->classFlags = 0; // processor and controller are one object: never apart
    put(info->subCategories, c->subCategories);
    put(info->vendor, kVendor);
    put(info->version, kVersion);
    put(info->sdkVersion, kSdkVersion);
    return kResultOk;
}

class Factory final : public IPluginFactory3 {
public:
    tresult queryInterface(const TUID iid, void** obj) noexcept override {
        if (obj == nullptr) return kInvalidArgument;
        const bool ours = sameUid(iid, FUnknown::kIid) || sameUid(iid, IPluginFactory::kIid) ||
                          sameUid(iid, IPluginFactory2::kIid) ||
                          sameUid(iid, IPluginFactory3::kIid);
        *obj = ours ? static_cast<IPluginFactory3*>(this) : nullptr;
        return ours ? kResultOk : kNoInterface;
    }
    uint32 addRef() noexcept override { return 1; }
    uint32 release() noexcept override { return 1; }

    tresult getFactoryInfo(PFactoryInfo* info) noexcept override {
        if (info == nullptr) return kInvalidArgument;
        *info = PFactoryInfo{};
        put(info->vendor, kVendor);
        put(info->url, kUrl);
        put(info->email, kEmail);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 countClasses() noexcept override { return kClassCount; }

    tresult getClassInfo(int32 index, PClassInfo* info) noexcept override {
        const ClassDef* c = classAt(index);
        if (c == nullptr || info == nullptr) return kInvalidArgument;
        *info = PClassInfo{};
        std::memcpy(info->cid, c->cid.bytes, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        put(info->category, kVstAudioEffectClass);
        put(info->name, c->name);
        return kResultOk;
    }
    tresult getClassInfo2(int32 index, PClassInfo2* info) noexcept override {
        return describe(index, info);
    }
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) noexcept override {
        return describe(index, info);
    }
    tresult setHostContext(FUnknown*) noexcept override { return kResultOk; }

    tresult createInstance(FIDString cid, FIDString iid, void** obj) noexcept override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        const ClassDef* made = nullptr;
        for (const ClassDef& c : kClasses)
            if (sameUid(cid, c.cid)) made = &c;
        if (made == nullptr) return kNoInterface; // only our own classes
        return guarded(tresult{kOutOfMemory}, [&] {
            auto* p = new PlugIn(*made);
            const tresult r = p->queryInterface(iid, obj);
            p->release(); // the caller's reference, when it asked for an interface we have
            return r;
        });
    }
};

Factory factory;

} // namespace
} // namespace zk::vst3

// The three symbols the binary exports.
extern "C" {

__attribute__((visibility("default"))) zk::vst3::IPluginFactory* GetPluginFactory() noexcept {
    return &zk::vst3::factory;
}

// Nothing to set up or tear down per load: every instance's state is its own.
__attribute__((visibility("default"))) bool ModuleEntry(void*) noexcept {
    return true;
}

__attribute__((visibility("default"))) bool ModuleExit() noexcept {
    return true;
}

} // extern "C"
