#include "PanelLoader.h"

#include <limits.h>
#include <stdlib.h>

namespace zk::clap {
namespace {

std::string& pluginPath() {
    static std::string path;
    return path;
}

// The .clap's own path: init()'s, else the one this code was loaded from.
std::string ownPath() {
    if (!pluginPath().empty()) return pluginPath();
    return plugin::binaryHolding(reinterpret_cast<const void*>(&setPluginPath));
}

} // namespace

void setPluginPath(const char* path) {
    pluginPath() = path != nullptr ? path : "";
}

std::unique_ptr<plugin::PanelModuleLibrary> loadPanelModule(std::string& error) {
    const std::string path = ownPath();
    const std::string beside = plugin::folderOf(path);
    std::string folders[2] = {beside.empty() ? std::string(".") : beside, {}};
    char real[PATH_MAX];
    if (!path.empty() && realpath(path.c_str(), real) != nullptr)
        folders[1] = plugin::folderOf(real);
    error = "no panel module (TolvaLite/tolvalite_panel.so) beside " + path;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        const std::string dir = folder + "/TolvaLite";
        if (auto library = plugin::PanelModuleLibrary::open(dir + "/tolvalite_panel.so",
                                                            dir + "/Resources", error))
            return library;
    }
    return nullptr;
}

} // namespace zk::clap
