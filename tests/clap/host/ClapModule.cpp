#include "ClapModule.h"

#include <dlfcn.h>

namespace zk::clap::test {

std::unique_ptr<ClapModule> ClapModule::open(const std::string& path, std::string* error) {
    std::unique_ptr<ClapModule> m(new ClapModule());
    m->path_ = path;
    // As hosts do: every symbol bound now, the plug-in's own kept to itself.
    m->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m->handle_ == nullptr) {
        *error = std::string("dlopen: ") + dlerror();
        return nullptr;
    }
    m->entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(m->handle_, "clap_entry"));
    if (m->entry_ == nullptr) {
        *error = "no clap_entry symbol";
        return nullptr;
    }
    if (!clap_version_is_compatible(m->entry_->clap_version)) {
        *error = "clap_entry speaks an incompatible version";
        return nullptr;
    }
    if (m->entry_->init == nullptr || m->entry_->deinit == nullptr ||
        m->entry_->get_factory == nullptr) {
        *error = "clap_entry lacks a function";
        return nullptr;
    }
    if (!m->entry_->init(path.c_str())) {
        *error = "clap_entry.init() failed";
        return nullptr;
    }
    m->initialised_ = true;
    m->factory_ =
        static_cast<const clap_plugin_factory_t*>(m->entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (m->factory_ == nullptr || m->factory_->get_plugin_count == nullptr ||
        m->factory_->get_plugin_descriptor == nullptr || m->factory_->create_plugin == nullptr) {
        *error = "no complete plug-in factory";
        return nullptr;
    }
    return m;
}

ClapModule::~ClapModule() {
    if (initialised_) entry_->deinit();
    if (handle_ != nullptr) dlclose(handle_);
}

std::vector<const clap_plugin_descriptor_t*> ClapModule::descriptors() const {
    std::vector<const clap_plugin_descriptor_t*> out;
    const uint32_t n = factory_->get_plugin_count(factory_);
    for (uint32_t i = 0; i < n; ++i)
        if (const clap_plugin_descriptor_t* d = factory_->get_plugin_descriptor(factory_, i))
            out.push_back(d);
    return out;
}

std::string ClapModule::descriptorProblem(const clap_plugin_descriptor_t& d) {
    if (!clap_version_is_compatible(d.clap_version)) return "incompatible version";
    if (d.id == nullptr || d.id[0] == '\0') return "no id";
    if (d.name == nullptr || d.name[0] == '\0') return "no name";
    if (d.features == nullptr) return ""; // no features is allowed
    for (int i = 0; i < 256; ++i)
        if (d.features[i] == nullptr) return "";
    return "feature list not terminated within 256 entries";
}

} // namespace zk::clap::test
