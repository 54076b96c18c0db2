// The panel module (plugin/PanelModule.h) as this binary loads it when a host asks for its
// editor: tolvalite_panel.so from the folder this binary is in, its fonts from the bundle's
// Resources folder beside that folder (Contents/x86_64-linux and Contents/Resources). [main]
#pragma once

#include "PanelModule.h"

#include <memory>
#include <string>

namespace zk::vst3 {

class PanelLibrary {
public:
    // Null when the module is missing, does not load, or is of another version. Throws
    // std::bad_alloc.
    static std::unique_ptr<PanelLibrary> open();
    ~PanelLibrary();
    PanelLibrary(const PanelLibrary&) = delete;
    PanelLibrary& operator=(const PanelLibrary&) = delete;

    const ZKPanelModule& module() const { return *module_; }
    const char* resources() const { return resources_.c_str(); }

private:
    PanelLibrary() = default;

    void* handle_ = nullptr;
    const ZKPanelModule* module_ = nullptr;
    std::string resources_;
};

} // namespace zk::vst3
