#include "DefaultsFile.h"

#include "BoundedJson.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace zk::support {

namespace {

// Closes a descriptor on every path out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p with mode 0700 for what it creates (the store is per user).
bool makeFolders(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readAll(int fd, std::string& out) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool lockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Moves `from` to `to` unless `to` exists. EEXIST when it does.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: a hard link fails the same way on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// Keeps a file that is not our store under a new name beside it.
bool setAside(const std::string& path) {
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (!::gmtime_r(&now, &utc) || std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc) == 0)
        return false;
    const std::string base = path + ".corrupt-" + stamp;
    for (int n = 0; n < 1000; ++n) {
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        const int error = renameNoReplace(path, target);
        if (error == 0) return true;
        if (error != EEXIST) return false;
    }
    return false;
}

void syncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename has happened either way; a folder that cannot be synced is not a failure.
    if (dir.get() >= 0) ::fsync(dir.get());
}

// Writes `text` to a new temporary file beside `path`, synced, with `mode`; its name in `tmp`.
bool writeTemporary(const std::string& path, const std::string& text, mode_t mode,
                    std::string& tmp) {
    std::string name = path + ".tmp-XXXXXX";
    Fd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
    const bool ok = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), text) &&
                    ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0;
    if (!ok) {
        ::unlink(name.c_str());
        return false;
    }
    tmp = std::move(name);
    return true;
}

} // namespace

DefaultsContent readDefaultsFile(const std::string& path) {
    using Status = DefaultsContent::Status;
    DefaultsContent content;
    if (path.empty()) {
        content.status = Status::Unreadable;
        return content;
    }
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        content.status = errno == ENOENT ? Status::Missing : Status::Unreadable;
        return content;
    }
    struct stat st {};
    std::string text;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !readAll(fd.get(), text)) {
        content.status = Status::Unreadable;
        return content;
    }
    content.mode = st.st_mode & 07777;
    if (text.empty()) return content; // nothing to lose: an empty store
    auto value = parseBoundedJson(text, kDefaultsMaxDepth);
    if (!value || !value->is_object()) {
        content.status = Status::Foreign;
        return content;
    }
    content.status = Status::Store;
    content.values = std::move(*value);
    return content;
}

bool editDefaultsFile(const std::string& path,
                      const std::function<bool(nlohmann::json&)>& edit) try {
    using Status = DefaultsContent::Status;
    if (path.empty() || path.back() == '/') return false;
    const std::string folder = folderOf(path);
    if (!makeFolders(folder)) return false;

    Fd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0 || !lockExclusive(lock.get())) return false;

    DefaultsContent content = readDefaultsFile(path);
    if (content.status == Status::Unreadable) return false;
    if (!edit(content.values)) return true;

    const std::string text = content.values.dump(2) + "\n";
    // A replaced store keeps its mode; anything else written anew is private.
    const mode_t mode = content.status == Status::Store ? content.mode : 0600;

    std::string tmp;
    if (!writeTemporary(path, text, mode, tmp)) return false;
    if ((content.status == Status::Foreign && !setAside(path)) ||
        ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    syncFolder(folder);
    return true; // the lock goes with its descriptor
} catch (...) {
    // A value that cannot be written as JSON (a string that is not UTF-8) or no memory.
    return false;
}

} // namespace zk::support
