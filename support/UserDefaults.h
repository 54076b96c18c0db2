// The user's defaults: typed values (number, string, dictionary) kept per user in one JSON
// file, shared by every host process of that user. The file is
// $XDG_CONFIG_HOME/zelvik/defaults.json (XDG_CONFIG_HOME unset, empty or relative: ~/.config).
//
// The file is one JSON object, one member per key, e.g.
//   { "ZELVIK.tolvalite500m.uiScale": 1.25, "ZELVIK.update.latest": "1.1.0" }
// Every write is a read-modify-write of the whole file under an exclusive lock on a sibling lock
// file (defaults.json.lock), written atomically (temporary file, fsync, rename, fsync of the
// folder), so two processes writing different keys at the same moment keep both. The lock is
// waited for briefly: while another process holds it longer, changes wait in this object (and
// read back from it) and a worker thread writes them once it can (PendingDefaults). Keys the store
// does not know, of any JSON type, are kept as they are. A new file is private to the user
// (mode 0600, missing folders 0700). A file that does not parse (or holds something other than
// an object), is larger than 1 MiB or is not a regular file (a named pipe) is set aside as
// defaults.json.corrupt-<UTC time> before anything is written, never overwritten silently, and
// reads as empty meanwhile; only the newest three of those are kept. A write that would make the
// store larger than 1 MiB is refused, so no write makes the store unreadable. A symbolic link to a
// store of the user's elsewhere is written through (DefaultsFile.h). A value of another type than
// asked for reads as absent. Failures are silent: a read gives "absent", a write leaves the file as
// it was. Main thread (the editor); the object itself is not synchronised.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk::support {

class UserDefaults {
public:
    // The store of this user ($XDG_CONFIG_HOME resolved at the first call).
    static UserDefaults& standard();
    // A store kept in the given file (tests, tools).
    explicit UserDefaults(std::string path);
    ~UserDefaults(); // a last bounded attempt at what is still pending (PendingDefaults)
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& path() const { return path_; }

    // Reads go to the file every time, so a value written by another process is seen (a change
    // of this process still waiting for the lock is seen first). They take no lock.
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<nlohmann::json> dictionary(std::string_view key) const; // a JSON object
    // The number at `key`, 0 when absent or of another type.
    double doubleForKey(std::string_view key) const { return number(key).value_or(0.0); }

    // Each returns false when the file cannot be written (nothing changed then); a change that
    // waits for another process's lock counts as written. A number
    // that is not finite, a string that is not UTF-8 or a "dictionary" that is not a JSON
    // object is refused. A write that changes nothing leaves the file untouched.
    bool setNumber(std::string_view key, double value);
    bool setString(std::string_view key, std::string_view value);
    bool setDictionary(std::string_view key, const nlohmann::json& object);
    bool remove(std::string_view key);
    // Several changes in one locked read-modify-write, so another process sees all of them or
    // none: every member of `values` (a JSON object of numbers, strings and objects) is stored,
    // then every key of `removals` is removed.
    bool setValues(const nlohmann::json& values, const std::vector<std::string>& removals = {});

    // Waits up to `seconds` until no change waits for the lock; true then.
    bool settle(double seconds) const;

private:
    std::string path_;
    std::unique_ptr<class PendingDefaults> pending_;
};

} // namespace zk::support
