// The panel module (PanelModule.h) loaded for a format's editor: tolvalite_panel.so from where
// the format's layout puts it, its fonts from the folder the layout names. A module of another
// build (another interface version, a missing operation) is refused. [main]
#pragma once

#include "PanelModule.h"

#include <memory>
#include <string>

namespace zk::plugin {

class PanelModuleLibrary {
public:
    // The module at `path`, its fonts in `resources`; null with the reason in `error`. Throws
    // std::bad_alloc.
    static std::unique_ptr<PanelModuleLibrary> open(const std::string& path, std::string resources,
                                                    std::string& error);
    ~PanelModuleLibrary();
    PanelModuleLibrary(const PanelModuleLibrary&) = delete;
    PanelModuleLibrary& operator=(const PanelModuleLibrary&) = delete;

    const ZKPanelModule& module() const { return *module_; }
    const std::string& resources() const { return resources_; }

private:
    PanelModuleLibrary() = default;

    void* handle_ = nullptr;
    const ZKPanelModule* module_ = nullptr;
    std::string resources_;
};

// The file the code at `address` was loaded from (a plug-in binary, whatever the host's own
// file is); empty when the loader does not know.
std::string binaryHolding(const void* address);
// The folder part of `path` ("" when it has none).
std::string folderOf(const std::string& path);

} // namespace zk::plugin
