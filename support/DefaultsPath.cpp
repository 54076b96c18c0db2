/*
 * Works out where the defaults file lives from the environment, falling back to the password
 * database for the home folder. Only absolute paths are accepted, and an empty result means no
 * usable base was found.
 */
#include "DefaultsPath.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace zk::support {

namespace {

bool isAbsolute(const char* path) {
    return path && path[0] == '/';
}

std::string homeFromPasswd() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no figure, hence the fixed size.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return isAbsolute(found->pw_dir) ? found->pw_dir : std::string();
}

} // namespace

std::string defaultsPathFor(const char* xdgConfigHome, const char* home) {
    if (isAbsolute(xdgConfigHome)) return std::string(xdgConfigHome) + "/zelvik/defaults.json";
    if (isAbsolute(home)) return std::string(home) + "/.config/zelvik/defaults.json";
    return {};
}

std::string defaultsPathOfUser() {
    const char* home = std::getenv("HOME");
    std::string fallback;
    if (!isAbsolute(home)) {
        fallback = homeFromPasswd();
        // `home` now borrows the buffer of `fallback`, which is therefore declared outside this
        // block.
        home = fallback.c_str();
    }
    return defaultsPathFor(std::getenv("XDG_CONFIG_HOME"), home);
}

} // namespace zk::support
