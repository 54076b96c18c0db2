// Changes to the defaults file waiting for its lock. A write is tried at once with a short wait
// for the lock (the caller is a host's main thread); when another process holds it longer, the
// changes stay here, newest value per key, and a worker thread retries them in one
// read-modify-write each time until they land. Reads of this process see them meanwhile.
//
// The worker starts at the first change that has to wait and lives as long as this object. The
// destructor (the process's exit, for the user's store) makes one last attempt bounded by
// kLastWait and then gives up: an exit is never held up longer by a process that hangs with the
// lock.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zk::support {

class PendingDefaults {
public:
    static constexpr std::chrono::milliseconds kCallerWait{50};
    static constexpr std::chrono::milliseconds kWorkerWait{250};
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
    struct Change {
        std::optional<nlohmann::json> value; // none: remove the key
        std::uint64_t serial = 0;
    };
    enum class Flush { Done, Busy, Failed };

    Flush flush(std::chrono::milliseconds lockWait); // under flushing_
    void startWorker();                              // under mutex_
    void work();

    const std::string path_;
    std::mutex flushing_; // one read-modify-write of this process at a time, in order
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Change, std::less<>> changes_;
    std::uint64_t serial_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace zk::support
