// The file mechanics under UserDefaults: a lock-free read of the whole store, and a locked
// read-modify-write that replaces the file atomically and sets aside a file it cannot read as
// its own.
#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <functional>
#include <string>

namespace zk::support {

// Arrays and objects deeper than this make a defaults file unreadable as a store. The update
// check keeps downloaded values well under it.
inline constexpr int kDefaultsMaxDepth = 100;

struct DefaultsContent {
    enum class Status {
        Missing,    // no file (or an empty one): an empty store
        Store,      // a JSON object: `values`
        Foreign,    // there is a file, but it is not a JSON object: set aside before a write
        Unreadable, // it cannot be opened or read (permissions, a folder...): never written
    };
    Status status = Status::Missing;
    nlohmann::json values = nlohmann::json::object();
    mode_t mode = 0600; // the file's permission bits, when it could be read
};

// Any thread. Needs no lock: writers replace the file with a rename, so a read sees one whole
// version of it.
DefaultsContent readDefaultsFile(const std::string& path);

// Under an exclusive flock on `path`.lock (created 0600 beside it, folders created 0700 when
// missing): reads the store, lets `edit` change it (false: nothing to write, the file is left
// alone), and writes it to a temporary file in the same folder (fsync) that is renamed over
// `path` (then the folder is fsynced). A Foreign file is first renamed to
// `path`.corrupt-<UTC time>[-n], never over an existing file. A new file gets mode 0600; a
// replaced store keeps its mode. Returns false, leaving the file as it was, when anything fails.
bool editDefaultsFile(const std::string& path, const std::function<bool(nlohmann::json&)>& edit);

} // namespace zk::support
