#include "host/BundleLocation.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace zk::tool {
namespace {

constexpr const char* kBundleName = "TolvaLite.component";
// Where a command is assumed installed when its own path cannot be read (no /proc).
constexpr const char* kFallbackPrefix = "/usr";

std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& rest) {
    return folder == "/" ? "/" + rest : folder + "/" + rest;
}

std::string ownExecutable() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "";
    return std::string(buffer, static_cast<size_t>(length));
}

} // namespace

BundleLocation defaultBundleFor(const std::string& executable, const char* variable) {
    if (variable != nullptr && *variable != '\0') return {variable, true};
    if (executable.empty() || executable[0] != '/')
        return {joined(std::string(kFallbackPrefix) + "/lib/tolvalite", kBundleName), false};
    const std::string folder = parentOf(executable);
    const std::string prefix = parentOf(folder);
    if (nameOf(folder) == "bin") return {joined(joined(prefix, "lib/tolvalite"), kBundleName)};
    return {joined(prefix, kBundleName), false};
}

BundleLocation defaultBundle() {
    return defaultBundleFor(ownExecutable(), std::getenv(kBundleVariable));
}

std::string bundleAdvice(const std::string& path) {
    const BundleLocation location = defaultBundle();
    if (path != location.path) return "";
    const std::string pointer =
        std::string("point to a bundle with --bundle PATH or ") + kBundleVariable + "=PATH";
    if (location.fromVariable)
        return std::string(" (named by ") + kBundleVariable + "; " + pointer + ")";
    return " (where this tolvalite looks by default; reinstall it, or " + pointer + ")";
}

} // namespace zk::tool
