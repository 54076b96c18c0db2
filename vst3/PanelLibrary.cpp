#include "PanelLibrary.h"

#include <dlfcn.h>

namespace zk::vst3 {
namespace {

constexpr char kModuleFile[] = "tolvalite_panel.so";

bool complete(const ZKPanelModule* m) {
    return m != nullptr && m->version == kZKPanelModuleVersion && m->create && m->attach &&
           m->idle && m->connection && m->window && m->size && m->setContentScale && m->constrain &&
           m->setSize && m->setVisible && m->destroy;
}

// The folder holding `path`'s last part ("" when it has none).
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

std::unique_ptr<PanelLibrary> PanelLibrary::open() {
    // The image holding this code is the plug-in, whatever the host's own file is.
    Dl_info self{};
    if (dladdr(reinterpret_cast<const void*>(&PanelLibrary::open), &self) == 0 ||
        self.dli_fname == nullptr)
        return nullptr;
    const std::string binaries = folderOf(self.dli_fname);
    if (binaries.empty()) return nullptr;
    std::unique_ptr<PanelLibrary> library(new PanelLibrary);
    library->resources_ = folderOf(binaries) + "/Resources";
    library->handle_ = dlopen((binaries + "/" + kModuleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle_ == nullptr) return nullptr;
    const auto entry =
        reinterpret_cast<ZKPanelModuleEntry>(dlsym(library->handle_, ZK_PANEL_MODULE_ENTRY));
    library->module_ = entry != nullptr ? entry() : nullptr;
    if (!complete(library->module_)) return nullptr;
    return library;
}

PanelLibrary::~PanelLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

} // namespace zk::vst3
