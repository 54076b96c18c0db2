#include "DefaultsFile.h"

#include "BoundedJson.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

enum class ReadResult { Whole, TooLarge, Error };

// Reads the rest of the file, at most `limit` bytes of it.
ReadResult readAtMost(int fd, std::size_t limit, std::string& out) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return ReadResult::Whole;
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::Error;
        }
        if (out.size() + static_cast<std::size_t>(n) > limit) return ReadResult::TooLarge;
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

// Polls for the lock rather than sleeping in flock(): a process that hangs while holding it
// must not freeze the caller (a host's main thread) for longer than `wait`.
DefaultsEdit lockWithin(int fd, std::chrono::milliseconds wait) {
    if (wait == kWaitForLock) {
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) return DefaultsEdit::Failed;
        return DefaultsEdit::Done;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    auto pause = std::chrono::microseconds(500);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return DefaultsEdit::Done;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return DefaultsEdit::Failed;
        const auto now = Clock::now();
        if (now >= deadline) return DefaultsEdit::Busy;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(8000));
    }
}

// The lock file: opened without following a link or waiting on a pipe, and only a regular file.
int openLockFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0600));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return fd.release();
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

// The files set aside beside `path`, oldest first: by the time in their names, then by the
// number that tells apart those of one second. Each with its (time, number).
using SetAsideFile = std::pair<std::pair<std::string, long>, std::string>;
std::vector<SetAsideFile> setAsideFiles(const std::string& path) {
    const std::string folder = folderOf(path);
    const auto slash = path.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + ".corrupt-";
    std::vector<SetAsideFile> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        const long n =
            dash == std::string::npos ? 0 : std::strtol(rest.c_str() + dash + 1, nullptr, 10);
        found.push_back({{rest.substr(0, dash), n}, folder + "/" + name});
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Only the newest few files set aside are kept: a store damaged again and again (or a writer
// that keeps making it too large) must not fill the disk with copies.
void dropOldSetAside(const std::string& path) {
    const std::vector<SetAsideFile> kept = setAsideFiles(path);
    for (std::size_t k = 0; k + kDefaultsMaxSetAside < kept.size(); ++k)
        ::unlink(kept[k].second.c_str());
}

// Keeps a file that is not our store under a new name beside it.
bool setAside(const std::string& path) {
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (!::gmtime_r(&now, &utc) || std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc) == 0)
        return false;
    const std::string base = path + ".corrupt-" + stamp;
    // After the newest of this second: a name freed by dropOldSetAside is not taken again.
    int first = 0;
    for (const auto& [at, name] : setAsideFiles(path))
        if (at.first == stamp) first = std::max(first, int(at.second) + 1);
    for (int n = first; n < first + 1000; ++n) {
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        const int error = renameNoReplace(path, target);
        if (error == 0) {
            dropOldSetAside(path);
            return true;
        }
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

// What the file described by `st` can be, before anything is read from it.
DefaultsContent::Status classify(const struct stat& st) {
    using Status = DefaultsContent::Status;
    if (S_ISDIR(st.st_mode)) return Status::Unreadable;
    // A pipe, socket or device is not opened at all (a pipe would block, a device may act on
    // an open), nor is a file too large to be ours.
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kDefaultsMaxBytes)
        return Status::Foreign;
    return Status::Store;
}

// Where a new version of the store at `path` goes, when `path` is a symbolic link to a file
// that may be replaced for it: a regular file of this user (the link is followed to its end).
// Empty when the link is to be set aside instead.
std::string linkTarget(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    struct stat st {};
    if (!resolved || ::stat(resolved.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return {};
    return resolved.get();
}

} // namespace

DefaultsContent readDefaultsFile(const std::string& path) {
    using Status = DefaultsContent::Status;
    DefaultsContent content;
    if (path.empty()) {
        content.status = Status::Unreadable;
        return content;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file, or a link to one: an empty store. A link loop: unreadable.
        content.status = errno == ENOENT ? Status::Missing : Status::Unreadable;
        return content;
    }
    if ((content.status = classify(st)) != Status::Store) return content;
    // O_NONBLOCK: should a pipe take the file's place after the check above, the open still
    // returns (and the check on the descriptor refuses it).
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        content.status = errno == ENOENT ? Status::Missing : Status::Unreadable;
        return content;
    }
    if (::fstat(fd.get(), &st) != 0) {
        content.status = Status::Unreadable;
        return content;
    }
    if ((content.status = classify(st)) != Status::Store) return content;
    content.mode = st.st_mode & 07777;
    std::string text;
    if (const ReadResult read = readAtMost(fd.get(), kDefaultsMaxBytes, text);
        read != ReadResult::Whole) {
        // Grown past the limit since the check, or a read error.
        content.status = read == ReadResult::TooLarge ? Status::Foreign : Status::Unreadable;
        return content;
    }
    if (text.empty()) {
        content.status = Status::Missing; // nothing to lose: an empty store
        return content;
    }
    auto value = parseBoundedJson(text, kDefaultsMaxDepth);
    if (!value || !value->is_object()) {
        content.status = Status::Foreign;
        return content;
    }
    content.values = std::move(*value);
    return content;
}

DefaultsEdit editDefaultsFile(const std::string& path,
                              const std::function<bool(nlohmann::json&)>& edit,
                              std::chrono::milliseconds lockWait) try {
    using Status = DefaultsContent::Status;
    if (path.empty() || path.back() == '/') return DefaultsEdit::Failed;
    const std::string folder = folderOf(path);
    if (!makeFolders(folder)) return DefaultsEdit::Failed;

    Fd lock(openLockFile(path + ".lock"));
    if (lock.get() < 0) return DefaultsEdit::Failed;
    if (const DefaultsEdit taken = lockWithin(lock.get(), lockWait); taken != DefaultsEdit::Done)
        return taken;

    DefaultsContent content = readDefaultsFile(path);
    if (content.status == Status::Unreadable) return DefaultsEdit::Failed;
    bool setAsideFirst = content.status == Status::Foreign;
    std::string target = path;
    struct stat link {};
    struct stat linked {};
    // A dangling link is replaced by the new file, as it always was.
    if (!setAsideFirst && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        ::stat(path.c_str(), &linked) == 0) {
        if (std::string resolved = linkTarget(path); !resolved.empty())
            target = std::move(resolved);
        else
            setAsideFirst = true; // someone else's store: its values move to a file of our own
    }
    if (!edit(content.values)) return DefaultsEdit::Done;

    // One line: the store is read by programs, and indentation would multiply the size of a
    // deeply nested value.
    const std::string text = content.values.dump() + "\n";
    // Never write what the next read would refuse: the user's values would read as gone.
    if (text.size() > kDefaultsMaxBytes) return DefaultsEdit::Failed;
    // A replaced store (or a link's target) keeps its mode; anything else written anew is
    // private.
    const bool keepMode = !setAsideFirst && (content.status == Status::Store || target != path);
    const mode_t mode = keepMode ? content.mode : 0600;

    std::string tmp;
    if (!writeTemporary(target, text, mode, tmp)) return DefaultsEdit::Failed;
    if ((setAsideFirst && !setAside(path)) || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return DefaultsEdit::Failed;
    }
    syncFolder(folderOf(target));
    return DefaultsEdit::Done; // the lock goes with its descriptor
} catch (...) {
    // A value that cannot be written as JSON (a string that is not UTF-8) or no memory.
    return DefaultsEdit::Failed;
}

} // namespace zk::support
