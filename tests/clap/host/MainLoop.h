// The host's main-thread loop as the plug-in uses it: the timers it registers (clap.timer-
// support) and the file descriptors it asks the host to watch (clap.posix-fd-support), each
// registration checked. The test decides when timers fire and when descriptors are polled.
#pragma once

#include "HostRecord.h"
#include "abi/Types.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zk::clap::test {

class MainLoop {
public:
    explicit MainLoop(HostRecord& record) : record_(record) {}

    // The registrations, as the host's extension calls make them (each false after recording
    // the fault when the plug-in errs).
    bool addTimer(uint32_t periodMs, clap_id* id);
    bool removeTimer(clap_id id);
    bool addFd(int fd, uint32_t flags);
    bool modifyFd(int fd, uint32_t flags);
    bool removeFd(int fd);

    size_t timerCount() const { return timers_.size(); }
    size_t fdCount() const { return fds_.size(); }
    std::optional<uint32_t> period(clap_id id) const;
    std::vector<clap_id> timerIds() const;
    // The timers whose period has run out since they last fired (at `now`), marked as fired.
    std::vector<clap_id> dueTimers(std::chrono::steady_clock::time_point now);
    // Waits up to `timeoutMs` for any watched descriptor; the ready ones with what they meet
    // (CLAP_POSIX_FD_* flags).
    std::vector<std::pair<int, uint32_t>> readyFds(int timeoutMs) const;
    // Records every registration still there as left behind (at `where`), and forgets them.
    void expectEmpty(const char* where);

private:
    struct Timer {
        uint32_t periodMs;
        std::chrono::steady_clock::time_point last;
    };
    HostRecord& record_;
    clap_id nextTimer_ = 1;
    std::map<clap_id, Timer> timers_;
    std::map<int, uint32_t> fds_;
};

} // namespace zk::clap::test
