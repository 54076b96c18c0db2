// The bundle's Turtle files, written from the plug-in's parameter table and the names in
// Uris.h and Ports.h, so the description always matches the code. Run at build time.
#pragma once

#include <string>

namespace zk::lv2 {

// The LV2 release numbers hosts compare to pick the newest bundle of a plug-in. LV2 has no
// major number, and reads a minor of 0 as "experimental, hide by default" and an odd minor or
// micro as a development build. Release MAJOR.MINOR.PATCH is minor MAJOR * 1000 + MINOR * 10
// and micro PATCH * 2: never zero from 1.0.0 on, always even, and in release order (for
// MINOR below 100).
struct Lv2Version {
    int minor = 0, micro = 0;
};
Lv2Version lv2Version(int major, int minor, int patch);

// manifest.ttl: both plug-ins and the panel's UI, their binaries and description files.
std::string manifestTtl();
// tolvalite.ttl: the project, and both plug-ins with their ports, port groups, features and
// extension data. `latencyMaximum` is the latency port's upper bound, in frames.
std::string pluginTtl(const Lv2Version& version, int latencyMaximum);
// tolvalite_ui.ttl: the panel's X11 UI, its features, idle interface and the meter it needs.
std::string uiTtl();

} // namespace zk::lv2
