// The user's defaults: typed values (number, string, dictionary) kept per user in one JSON
// file, shared by every host process of that user. The file is
// $XDG_CONFIG_HOME/zelvik/defaults.json (XDG_CONFIG_HOME unset, empty or relative: ~/.config).
//
// Every write is a read-modify-write of the whole file under an exclusive lock on a sibling lock
// file, written atomically (temporary file, fsync, rename), so two processes writing different
// keys at the same moment keep both. A file that does not parse is set aside under a new name
// before anything is written, never overwritten silently. A value of another type than asked
// for reads as absent. Failures are silent: a read gives "absent", a write leaves the file as
// it was. Main thread (the editor); the object itself is not synchronised.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zk::support {

class UserDefaults {
public:
    // The store of this user ($XDG_CONFIG_HOME resolved at the first call).
    static UserDefaults& standard();
    // A store kept in the given file (tests, tools).
    explicit UserDefaults(std::string path);

    const std::string& path() const { return path_; }

    // Reads go to the file every time, so a value written by another process is seen.
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<nlohmann::json> dictionary(std::string_view key) const; // a JSON object
    // The number at `key`, 0 when absent or of another type.
    double doubleForKey(std::string_view key) const { return number(key).value_or(0.0); }

    // Each returns false when the file could not be written (nothing changed then).
    bool setNumber(std::string_view key, double value);
    bool setString(std::string_view key, std::string_view value);
    bool setDictionary(std::string_view key, const nlohmann::json& object);
    bool remove(std::string_view key);

private:
    std::string path_;
};

} // namespace zk::support
