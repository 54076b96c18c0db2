// Changes to the defaults file waiting for its lock. A write is tried at once with a short wait
// for the lock (the caller is a host's main thread); when another process holds it longer, the
// changes stay here, newest value per key, and a worker thread waits for the lock in the
// kernel's queue and writes them all in one read-modify-write. Reads of this process see them
// meanwhile.
//
// The worker starts at the first change that has to wait and ends with this object. The
// destructor (the process's exit, for the user's store) gives it kLastWait to land what is still
// pending; a worker still waiting then is left to finish on its own (the process's exit ends it)
// so that an exit is never held up longer by a process that hangs with the lock.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zk::support {

class PendingDefaults {
public:
    static constexpr std::chrono::milliseconds kCallerWait{50};
    static constexpr std::chrono::milliseconds kLastWait{1000};

    explicit PendingDefaults(std::string path);
    ~PendingDefaults();
    PendingDefaults(const PendingDefaults&) = delete;
    PendingDefaults& operator=(const PendingDefaults&) = delete;

    // Stores every member of `values` and removes every key of `removals`, after any change
    // still pending. False when the file cannot be written at all (a folder in its place, no
    // permission): those changes are dropped then. True when written or left to the worker.
    bool write(const nlohmann::json& values, const std::vector<std::string>& removals);

    enum class Pending { None, Value, Removal };
    // What this process has yet to write at `key`; `value` receives a pending value.
    Pending pendingAt(std::string_view key, nlohmann::json* value) const;

    // Waits up to `seconds` until nothing is pending; true then.
    bool settle(double seconds) const;

private:
    struct State; // shared with the worker, which may outlive this object
    std::shared_ptr<State> state_;
};

} // namespace zk::support
