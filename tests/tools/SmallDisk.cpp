#include "SmallDisk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zk::test {
namespace {

bool writeText(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// The test's process enters a mount namespace once; its mounts end with it.
std::string enterPrivateMounts() {
    static const std::string why = [] {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWNS) != 0) {
            // Not root: a user namespace in which this user is root may mount a tmpfs.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return std::string("no mount namespace: ") + std::strerror(errno);
            writeText("/proc/self/setgroups", "deny");
            if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
                !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
                return std::string("cannot map the user into its namespace");
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot make the mounts private: ") + std::strerror(errno);
        return std::string();
    }();
    return why;
}

} // namespace

SmallDisk::SmallDisk(const std::string& folder, int64_t bytes) : folder_(folder) {
    why_ = enterPrivateMounts();
    if (!why_.empty()) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
    if (ok()) umount2(folder_.c_str(), MNT_DETACH);
}

} // namespace zk::test
