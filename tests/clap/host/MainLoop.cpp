#include "MainLoop.h"

#include "abi/ext/PosixFdSupport.h"

#include <fcntl.h>
#include <poll.h>

namespace zk::clap::test {
namespace {

constexpr uint32_t kFdFlags = CLAP_POSIX_FD_READ | CLAP_POSIX_FD_WRITE | CLAP_POSIX_FD_ERROR;

} // namespace

bool MainLoop::addTimer(uint32_t periodMs, clap_id* id) {
    if (id == nullptr) {
        record_.fault(Fault::CallFailed, "timer-support.register_timer");
        return false;
    }
    *id = nextTimer_++;
    timers_[*id] = Timer{periodMs, std::chrono::steady_clock::now()};
    return true;
}

bool MainLoop::removeTimer(clap_id id) {
    if (timers_.erase(id) == 0) {
        record_.fault(Fault::UnknownTimer, "timer-support.unregister_timer");
        return false;
    }
    return true;
}

bool MainLoop::addFd(int fd, uint32_t flags) {
    if (fd < 0 || fcntl(fd, F_GETFD) == -1) {
        record_.fault(Fault::BadFd, "posix-fd-support.register_fd");
        return false;
    }
    if ((flags & ~kFdFlags) != 0 || flags == 0) {
        record_.fault(Fault::BadFlags, "posix-fd-support.register_fd");
        return false;
    }
    if (!fds_.emplace(fd, flags).second) {
        record_.fault(Fault::DuplicateFd, "posix-fd-support.register_fd");
        return false;
    }
    return true;
}

bool MainLoop::modifyFd(int fd, uint32_t flags) {
    const auto it = fds_.find(fd);
    if (it == fds_.end()) {
        record_.fault(Fault::UnknownFd, "posix-fd-support.modify_fd");
        return false;
    }
    if ((flags & ~kFdFlags) != 0 || flags == 0) {
        record_.fault(Fault::BadFlags, "posix-fd-support.modify_fd");
        return false;
    }
    it->second = flags;
    return true;
}

bool MainLoop::removeFd(int fd) {
    if (fds_.erase(fd) == 0) {
        record_.fault(Fault::UnknownFd, "posix-fd-support.unregister_fd");
        return false;
    }
    return true;
}

std::optional<uint32_t> MainLoop::period(clap_id id) const {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return std::nullopt;
    return it->second.periodMs;
}

std::vector<clap_id> MainLoop::timerIds() const {
    std::vector<clap_id> ids;
    for (const auto& [id, timer] : timers_)
        ids.push_back(id);
    return ids;
}

std::vector<clap_id> MainLoop::dueTimers(std::chrono::steady_clock::time_point now) {
    std::vector<clap_id> due;
    for (auto& [id, timer] : timers_) {
        if (now - timer.last >= std::chrono::milliseconds(timer.periodMs)) {
            timer.last = now;
            due.push_back(id);
        }
    }
    return due;
}

std::vector<std::pair<int, uint32_t>> MainLoop::readyFds(int timeoutMs) const {
    std::vector<pollfd> polled;
    for (const auto& [fd, flags] : fds_) {
        pollfd p{fd, 0, 0};
        if (flags & CLAP_POSIX_FD_READ) p.events |= POLLIN;
        if (flags & CLAP_POSIX_FD_WRITE) p.events |= POLLOUT;
        polled.push_back(p);
    }
    std::vector<std::pair<int, uint32_t>> ready;
    if (polled.empty() || poll(polled.data(), polled.size(), timeoutMs) <= 0) return ready;
    for (const pollfd& p : polled) {
        uint32_t met = 0;
        if (p.revents & POLLIN) met |= CLAP_POSIX_FD_READ;
        if (p.revents & POLLOUT) met |= CLAP_POSIX_FD_WRITE;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) met |= CLAP_POSIX_FD_ERROR;
        if (met != 0) ready.emplace_back(p.fd, met);
    }
    return ready;
}

void MainLoop::expectEmpty(const char* where) {
    for (size_t i = 0; i < timers_.size() + fds_.size(); ++i)
        record_.fault(Fault::LeftRegistered, where);
    timers_.clear();
    fds_.clear();
}

} // namespace zk::clap::test
