#include "PanelModuleLibrary.h"

#include <dlfcn.h>

namespace zk::plugin {
namespace {

bool complete(const ZKPanelModule* m) {
    return m != nullptr && m->version == kZKPanelModuleVersion && m->create && m->attach &&
           m->idle && m->connection && m->window && m->size && m->setContentScale && m->constrain &&
           m->setSize && m->setVisible && m->destroy;
}

} // namespace

std::unique_ptr<PanelModuleLibrary>
PanelModuleLibrary::open(const std::string& path, std::string resources, std::string& error) {
    std::unique_ptr<PanelModuleLibrary> library(new PanelModuleLibrary);
    library->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle_ == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "cannot load " + path;
        return nullptr;
    }
    const auto entry =
        reinterpret_cast<ZKPanelModuleEntry>(dlsym(library->handle_, ZK_PANEL_MODULE_ENTRY));
    library->module_ = entry != nullptr ? entry() : nullptr;
    if (!complete(library->module_)) {
        error = path + " is of another build of TolvaLite";
        return nullptr;
    }
    library->resources_ = std::move(resources);
    return library;
}

PanelModuleLibrary::~PanelModuleLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

std::string binaryHolding(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace zk::plugin
