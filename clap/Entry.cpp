// The file's one export, clap_entry, and its plug-in factory: the two plug-ins of Descriptors.h
// and nothing else. Every function here is noexcept behind the core's barrier; a failure is a
// false or null answer.
#include "Barrier.h"
#include "Descriptors.h"
#include "PanelLoader.h"
#include "Plugin.h"

#include "abi/Entry.h"

#include <cstring>

namespace zk::clap {
namespace {

uint32_t pluginCount(const clap_plugin_factory_t*) noexcept {
    return static_cast<uint32_t>(layouts().size());
}

const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t*,
                                                 uint32_t index) noexcept {
    return index < layouts().size() ? layouts()[index].descriptor : nullptr;
}

// A plug-in only for one of our ids and a host that speaks a released version of the interface.
const clap_plugin_t* createPlugin(const clap_plugin_factory_t*, const clap_host_t* host,
                                  const char* id) noexcept {
    const Layout* layout = findLayout(id);
    if (layout == nullptr || host == nullptr || !clap_version_is_compatible(host->clap_version))
        return nullptr;
    return plugin::guarded(static_cast<const clap_plugin_t*>(nullptr),
                           [&] { return (new Plugin(*layout, host))->clap(); });
}

constexpr clap_plugin_factory_t kFactory{&pluginCount, &pluginDescriptor, &createPlugin};

// init() and deinit() never run beside another call into the file.
bool entryInit(const char* pluginPath) noexcept {
    return plugin::guarded(false, [&] {
        setPluginPath(pluginPath);
        return true;
    });
}

void entryDeinit() noexcept {}

const void* entryFactory(const char* id) noexcept {
    return id != nullptr && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

} // namespace
} // namespace zk::clap

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
    CLAP_VERSION, &zk::clap::entryInit, &zk::clap::entryDeinit, &zk::clap::entryFactory};
