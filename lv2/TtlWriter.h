// The bundle's Turtle files, written from the effect's own parameter table and the names in
// Uris.h and Ports.h, so the description always matches the code. Run at build time.
#pragma once

#include <string>

namespace zk::lv2 {

// manifest.ttl: both plug-ins and the panel's UI, their binaries and description files.
std::string manifestTtl();
// tolvalite.ttl: both plug-ins with their ports, features and extension data. `minorVersion`
// and `microVersion` are the LV2 release numbers hosts compare to pick the newest bundle.
std::string pluginTtl(int minorVersion, int microVersion);
// tolvalite_ui.ttl: the panel's X11 UI, its features, idle interface and the meter it needs.
std::string uiTtl();

} // namespace zk::lv2
