#include "Module.h"

#include "HostContext.h"

#include <dlfcn.h>

#include <filesystem>

namespace zk::vst3::test {
namespace {

// Text from a fixed-size field that may lack its terminating zero.
std::string field(const char* text, size_t size) {
    size_t n = 0;
    while (n < size && text[n] != 0)
        ++n;
    return std::string(text, n);
}

template <typename Proc> Proc symbol(void* handle, const char* name) {
    return reinterpret_cast<Proc>(dlsym(handle, name));
}

} // namespace

std::string modulePath(const std::string& bundle) {
    std::filesystem::path b(bundle);
    if (b.filename().empty()) b = b.parent_path(); // "X.vst3/"
    if (b.extension() != ".vst3") return {};
    return (b / "Contents" / "x86_64-linux" / (b.stem().string() + ".so")).string();
}

std::unique_ptr<Module> Module::open(const std::string& bundle, FUnknown* hostContext,
                                     std::string& error) {
    std::unique_ptr<Module> m(new Module);
    if (!m->load(bundle, hostContext, error)) return nullptr;
    return m;
}

bool Module::load(const std::string& bundle, FUnknown* hostContext, std::string& error) {
    path_ = modulePath(bundle);
    if (path_.empty()) {
        error = bundle + " is not named NAME.vst3";
        return false;
    }
    // Every symbol bound now: a module missing one fails here, not in a later call.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error = dlerror();
        return false;
    }
    const auto entry = symbol<ModuleEntryProc>(handle_, kModuleEntryName);
    const auto getFactory = symbol<GetFactoryProc>(handle_, kGetFactoryName);
    if (entry == nullptr || symbol<ModuleExitProc>(handle_, kModuleExitName) == nullptr ||
        getFactory == nullptr) {
        error = path_ + " lacks ModuleEntry, ModuleExit or GetPluginFactory";
        return false;
    }
    if (!entry(handle_)) {
        error = "ModuleEntry refused";
        return false;
    }
    entered_ = true;
    factory_ = getFactory();
    if (factory_ == nullptr) {
        error = "GetPluginFactory gave no factory";
        return false;
    }
    void* f = nullptr;
    if (factory_->queryInterface(IPluginFactory2::kIid, &f) == kResultOk && f != nullptr)
        factory2_ = static_cast<IPluginFactory2*>(f);
    f = nullptr;
    if (factory_->queryInterface(IPluginFactory3::kIid, &f) == kResultOk && f != nullptr) {
        factory3_ = static_cast<IPluginFactory3*>(f);
        if (hostContext != nullptr) factory3_->setHostContext(hostContext);
    }
    if (factory_->getFactoryInfo(&info_) != kResultOk) {
        error = "getFactoryInfo failed";
        return false;
    }
    const int32 count = factory_->countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo basic{};
        if (factory_->getClassInfo(i, &basic) != kResultOk) {
            error = "getClassInfo failed for class " + std::to_string(i);
            return false;
        }
        ClassInfo c;
        c.cid = Uid::from(basic.cid);
        c.cardinality = basic.cardinality;
        c.category = field(basic.category, sizeof basic.category);
        c.name = field(basic.name, sizeof basic.name);
        PClassInfo2 two{};
        if (factory2_ != nullptr && factory2_->getClassInfo2(i, &two) == kResultOk) {
            c.hasInfo2 = true;
            c.classFlags = two.classFlags;
            c.subCategories = field(two.subCategories, sizeof two.subCategories);
            c.vendor = field(two.vendor, sizeof two.vendor);
            c.version = field(two.version, sizeof two.version);
            c.sdkVersion = field(two.sdkVersion, sizeof two.sdkVersion);
        }
        PClassInfoW wide{};
        if (factory3_ != nullptr && factory3_->getClassInfoUnicode(i, &wide) == kResultOk) {
            c.hasInfoW = true;
            c.nameW = narrow(wide.name, 64);
            c.vendorW = narrow(wide.vendor, 64);
            c.versionW = narrow(wide.version, 64);
            c.sdkVersionW = narrow(wide.sdkVersion, 64);
        }
        classes_.push_back(c);
    }
    return true;
}

Module::~Module() {
    if (factory3_ != nullptr) factory3_->release();
    if (factory2_ != nullptr) factory2_->release();
    if (factory_ != nullptr) factory_->release();
    if (entered_) {
        if (const auto exit = symbol<ModuleExitProc>(handle_, kModuleExitName)) exit();
    }
    if (handle_ != nullptr) dlclose(handle_);
}

const ClassInfo* Module::firstOf(const char* category) const {
    for (const ClassInfo& c : classes_)
        if (c.category == category) return &c;
    return nullptr;
}

} // namespace zk::vst3::test
