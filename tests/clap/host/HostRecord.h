// What the test host saw a plug-in do: faults (uses of the host that break its contract) and
// the requests it made. Written from any thread, the audio thread included, without allocating
// or locking; read by the test on the main thread once the calls are over.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zk::clap::test {

enum class Fault : uint8_t {
    WrongThread,     // a host call on a thread its tag forbids
    BeforeInit,      // a host call before the plug-in's init() (inside create_plugin)
    WrongState,      // a call the plug-in's state forbids (active, not activating, ...)
    UnsupportedFlag, // a rescan with a flag the host said it does not support
    UnknownTimer,    // unregistering a timer that is not registered
    UnknownFd,       // modifying or unregistering a descriptor that is not registered
    DuplicateFd,     // registering a descriptor twice
    BadFd,           // registering something that is not an open descriptor
    BadFlags,        // descriptor flags outside READ | WRITE | ERROR, or none
    NoCallback,      // registering a timer or descriptor without the plug-in's callback
    LeftRegistered,  // a timer or descriptor still registered when the plug-in is destroyed
    BadEvent,        // an output event that is malformed, late, out of order or unknown
    EventOverflow,   // more output events than the host's list holds
    BadDescriptor,   // a descriptor without id or name, of an incompatible version
    BadParameter,    // parameter info out of range, duplicate ids, text not terminated
    BadPort,         // audio port info the host cannot use
    BadStatus,       // process() answered a status that does not exist
    NotRealTimeSafe, // process() or flush() on the audio thread allocated or locked
    NonFinite,       // a NaN or infinity in the output
    CallFailed,      // a call that should succeed on a well-behaved plug-in answered false
};

const char* faultName(Fault f);

class HostRecord {
public:
    // Notes a fault at `where` (a host function's name), with an optional `detail`; both
    // literals, never freed.
    void fault(Fault what, const char* where, const char* detail = nullptr) noexcept;
    // Notes a message of the plug-in's clap.log; cut at the entry's size.
    void log(int32_t severity, const char* message) noexcept;

    // "where: fault (detail)" lines, oldest first (the first kMaxFaults).
    std::vector<std::string> faults() const;
    bool has(Fault what) const;
    std::vector<std::string> logs() const;
    void clear();

    // Counts of the plug-in's requests, for tests to compare.
    struct Requests {
        std::atomic<int> restart{0}, process{0}, callback{0};
        std::atomic<int> paramsRescan{0}, paramsClear{0}, paramsFlush{0};
        std::atomic<uint32_t> paramsRescanFlags{0};
        std::atomic<int> latencyChanged{0}, markDirty{0}, tailChanged{0}, portsRescan{0};
        std::atomic<int> resizeHintsChanged{0}, resize{0}, show{0}, hide{0}, closed{0};
        std::atomic<uint32_t> resizeWidth{0}, resizeHeight{0};
    } requests;

private:
    static constexpr size_t kMaxFaults = 256, kMaxLogs = 64, kLogChars = 240;
    struct FaultEntry {
        Fault what;
        const char* where;
        const char* detail;
    };
    struct LogEntry {
        int32_t severity;
        char text[kLogChars];
    };
    std::array<FaultEntry, kMaxFaults> faults_{};
    std::atomic<size_t> faultCount_{0};
    std::array<LogEntry, kMaxLogs> logs_{};
    std::atomic<size_t> logCount_{0};
};

} // namespace zk::clap::test
