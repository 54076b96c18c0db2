// A VST3 module as a host opens it: the bundle's shared object for this platform
// (BUNDLE.vst3/Contents/x86_64-linux/NAME.so, NAME being the bundle's name), its entry
// points, its factory and the classes the factory lists.
#pragma once

#include "abi/Factory.h"

#include <memory>
#include <string>
#include <vector>

namespace zk::vst3::test {

struct ClassInfo {
    Uid cid;
    int32 cardinality = 0;
    std::string category, name;
    bool hasInfo2 = false; // from IPluginFactory2
    uint32 classFlags = 0;
    std::string subCategories, vendor, version, sdkVersion;
    bool hasInfoW = false; // from IPluginFactory3, the user-visible strings in UTF-16
    std::string nameW, vendorW, versionW, sdkVersionW;
};

class Module {
public:
    // The module opened (dlopen, ModuleEntry, GetPluginFactory, the factory's information and
    // classes read; the host context given to a version 3 factory), or null with `error` set.
    static std::unique_ptr<Module> open(const std::string& bundle, FUnknown* hostContext,
                                        std::string& error);
    // Releases the factory, then ModuleExit, then dlclose.
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    IPluginFactory& factory() { return *factory_; }
    bool hasFactory2() const { return factory2_ != nullptr; }
    bool hasFactory3() const { return factory3_ != nullptr; }
    const PFactoryInfo& info() const { return info_; }
    const std::vector<ClassInfo>& classes() const { return classes_; }
    // The first class of `category` (kVstAudioEffectClass...), or null.
    const ClassInfo* firstOf(const char* category) const;
    const std::string& path() const { return path_; }

private:
    Module() = default;
    bool load(const std::string& bundle, FUnknown* hostContext, std::string& error);

    std::string path_;
    void* handle_ = nullptr;
    bool entered_ = false;
    IPluginFactory* factory_ = nullptr;
    IPluginFactory2* factory2_ = nullptr;
    IPluginFactory3* factory3_ = nullptr;
    PFactoryInfo info_{};
    std::vector<ClassInfo> classes_;
};

// The module's path inside `bundle` ("" when the bundle's name does not end in ".vst3").
std::string modulePath(const std::string& bundle);

} // namespace zk::vst3::test
