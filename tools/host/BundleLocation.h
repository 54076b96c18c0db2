// Where the commands find the component bundle when no --bundle is given, decided in one place:
//   1. TOLVALITE_BUNDLE, when set and not empty;
//   2. an installed command, PREFIX/bin/tolvalite, takes PREFIX/lib/tolvalite/TolvaLite.component;
//   3. a command in a build tree, BUILD/tools/tolvalite, takes BUILD/TolvaLite.component.
// The command's own path (not the working folder) decides 2 and 3, so a copied or relocated
// installation finds the bundle that came with it.
#pragma once

#include <string>

namespace zk::tool {

inline constexpr const char* kBundleVariable = "TOLVALITE_BUNDLE";

struct BundleLocation {
    std::string path;
    bool fromVariable = false; // true when TOLVALITE_BUNDLE named it
};

// The location for this process (its environment and executable).
BundleLocation defaultBundle();

// The location for a command at `executable` (its real path) with TOLVALITE_BUNDLE at `variable`
// (null when unset).
BundleLocation defaultBundleFor(const std::string& executable, const char* variable);

// What to add to a failure to open `path` when it is the default location: where that came from
// and how to point elsewhere; "" for a path the user gave.
std::string bundleAdvice(const std::string& path);

} // namespace zk::tool
