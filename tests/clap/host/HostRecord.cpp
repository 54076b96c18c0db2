#include "HostRecord.h"

#include <algorithm>
#include <cstring>

namespace zk::clap::test {

const char* faultName(Fault f) {
    switch (f) {
    case Fault::WrongThread:
        return "called on the wrong thread";
    case Fault::BeforeInit:
        return "called before init()";
    case Fault::WrongState:
        return "called in a state that forbids it";
    case Fault::UnsupportedFlag:
        return "rescan with an unsupported flag";
    case Fault::UnknownTimer:
        return "unknown timer";
    case Fault::UnknownFd:
        return "unknown file descriptor";
    case Fault::DuplicateFd:
        return "file descriptor registered twice";
    case Fault::BadFd:
        return "not an open file descriptor";
    case Fault::BadFlags:
        return "bad file descriptor flags";
    case Fault::NoCallback:
        return "registered without the plug-in's callback";
    case Fault::LeftRegistered:
        return "still registered at destroy()";
    case Fault::BadEvent:
        return "bad output event";
    case Fault::EventOverflow:
        return "too many output events";
    case Fault::BadDescriptor:
        return "bad plug-in descriptor";
    case Fault::BadParameter:
        return "bad parameter";
    case Fault::BadPort:
        return "bad audio port";
    case Fault::BadStatus:
        return "unknown process status";
    case Fault::NotRealTimeSafe:
        return "allocated or locked on the audio thread";
    case Fault::NonFinite:
        return "non-finite output";
    case Fault::CallFailed:
        return "call failed";
    }
    return "?";
}

void HostRecord::fault(Fault what, const char* where, const char* detail) noexcept {
    const size_t i = faultCount_.fetch_add(1, std::memory_order_relaxed);
    if (i < kMaxFaults) faults_[i] = FaultEntry{what, where, detail};
}

void HostRecord::log(int32_t severity, const char* message) noexcept {
    const size_t i = logCount_.fetch_add(1, std::memory_order_relaxed);
    if (i >= kMaxLogs) return;
    LogEntry& e = logs_[i];
    e.severity = severity;
    const size_t n = message == nullptr ? 0 : strnlen(message, kLogChars - 1);
    if (n > 0) std::memcpy(e.text, message, n);
    e.text[n] = '\0';
}

std::vector<std::string> HostRecord::faults() const {
    std::vector<std::string> out;
    const size_t n = std::min(faultCount_.load(), kMaxFaults);
    for (size_t i = 0; i < n; ++i) {
        std::string line(faults_[i].where);
        line.append(": ").append(faultName(faults_[i].what));
        if (faults_[i].detail != nullptr) line.append(" (").append(faults_[i].detail).append(")");
        out.push_back(line);
    }
    if (faultCount_.load() > kMaxFaults) out.push_back("(more faults than the record holds)");
    return out;
}

bool HostRecord::has(Fault what) const {
    const size_t n = std::min(faultCount_.load(), kMaxFaults);
    for (size_t i = 0; i < n; ++i)
        if (faults_[i].what == what) return true;
    return false;
}

std::vector<std::string> HostRecord::logs() const {
    std::vector<std::string> out;
    const size_t n = std::min(logCount_.load(), kMaxLogs);
    for (size_t i = 0; i < n; ++i) {
        std::string line = std::to_string(logs_[i].severity);
        line.append(": ").append(logs_[i].text);
        out.push_back(line);
    }
    return out;
}

void HostRecord::clear() {
    faultCount_ = 0;
    logCount_ = 0;
}

} // namespace zk::clap::test
