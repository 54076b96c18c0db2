// The file mechanics under UserDefaults: a lock-free read of the whole store, and a locked
// read-modify-write that replaces the file atomically and sets aside a file it cannot read as
// its own. Nothing here waits on another process for longer than it is told to: the store is
// used on a host's main thread.
#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace zk::support {

// Arrays and objects deeper than this make a defaults file unreadable as a store. The update
// check keeps downloaded values well under it.
inline constexpr int kDefaultsMaxDepth = 100;

// The store holds a handful of small values; a larger file is not read (a hostile or runaway
// file would otherwise be parsed on the main thread) and counts as damaged.
inline constexpr std::size_t kDefaultsMaxBytes = std::size_t(1) << 20;

// How many files set aside as `path`.corrupt-* are kept: the oldest beyond these go.
inline constexpr std::size_t kDefaultsMaxSetAside = 3;

struct DefaultsContent {
    enum class Status {
        Missing,    // no file (or an empty one): an empty store
        Store,      // a JSON object: `values`
        Foreign,    // something that is not our store (not a JSON object, larger than
                    // kDefaultsMaxBytes, a pipe, socket or device): set aside before a write
        Unreadable, // it cannot be opened or read (permissions, a folder, a link loop...):
                    // never written
    };
    Status status = Status::Missing;
    nlohmann::json values = nlohmann::json::object();
    mode_t mode = 0600; // the file's permission bits, when it could be read
};

// Any thread. Needs no lock: writers replace the file with a rename, so a read sees one whole
// version of it. Never opens anything but a regular file, and never blocks on one that is not
// (a named pipe put in its place).
DefaultsContent readDefaultsFile(const std::string& path);

enum class DefaultsEdit {
    Done,   // written, or nothing to change
    Busy,   // another process held the lock for the whole wait: nothing done, try again later
    Failed, // the store cannot be written (permissions, a folder in its place...)
};

// For a worker thread only: wait for the lock as long as it takes (in the kernel's queue, fair
// to the other waiters, where polling could be starved by busy writers).
inline constexpr std::chrono::milliseconds kWaitForLock = std::chrono::milliseconds::max();

// Under an exclusive flock on `path`.lock (created 0600 beside it, folders created 0700 when
// missing), taken within `lockWait` (polled) or not at all: reads the store, lets `edit` change it
// (false: nothing to write, the file is left alone), and writes it to a temporary file in the
// same folder (fsync) that is renamed over `path` (then the folder is fsynced), as one line of
// JSON; a store that would be larger than kDefaultsMaxBytes is not written (Failed). A Foreign
// file is first renamed to `path`.corrupt-<UTC time>[-n], never over an existing file, and only
// the newest kDefaultsMaxSetAside of those are kept. A new file gets mode 0600; a replaced store
// keeps its mode.
//
// `path` may be a symbolic link to a store kept elsewhere (a dotfiles repository): when the link
// resolves to a regular file of this user that is a store (or empty), the new version replaces
// that target the same way, in the target's folder and with its mode, and the link stays. A link
// to anything else is set aside like a damaged file (its target is never touched); a link to
// someone else's store is set aside too, its values carried into the new file.
// Anything but Done leaves the file as it was.
DefaultsEdit editDefaultsFile(const std::string& path,
                              const std::function<bool(nlohmann::json&)>& edit,
                              std::chrono::milliseconds lockWait);

} // namespace zk::support
