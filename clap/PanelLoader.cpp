#include "PanelLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace zk::clap {
namespace {

std::string& pluginPath() {
    static std::string path;
    return path;
}

std::string folderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// The .clap's own path: init()'s, else the one this code was loaded from.
std::string ownPath() {
    if (!pluginPath().empty()) return pluginPath();
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&setPluginPath), &info) != 0 && info.dli_fname != nullptr)
        return info.dli_fname;
    return {};
}

} // namespace

void setPluginPath(const char* path) {
    pluginPath() = path != nullptr ? path : "";
}

LoadedPanel loadPanelModule(std::string& error) {
    const std::string path = ownPath();
    std::string folders[2] = {folderOf(path), {}};
    char real[PATH_MAX];
    if (!path.empty() && realpath(path.c_str(), real) != nullptr) folders[1] = folderOf(real);
    LoadedPanel loaded;
    error = "no panel module (TolvaLite/tolvalite_panel.so) beside " + path;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        const std::string dir = folder + "/TolvaLite";
        void* library = dlopen((dir + "/tolvalite_panel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            error = why != nullptr ? why : error;
            continue;
        }
        const auto entry =
            reinterpret_cast<ZKPanelModuleEntry>(dlsym(library, ZK_PANEL_MODULE_ENTRY));
        const ZKPanelModule* module = entry != nullptr ? entry() : nullptr;
        if (module == nullptr || module->version != kZKPanelModuleVersion) {
            dlclose(library);
            error = dir + "/tolvalite_panel.so is of another build of TolvaLite";
            continue;
        }
        loaded = {library, module, dir + "/Resources"};
        break;
    }
    return loaded;
}

void releasePanelModule(LoadedPanel& loaded) {
    if (loaded.library != nullptr) dlclose(loaded.library);
    loaded = {};
}

} // namespace zk::clap
