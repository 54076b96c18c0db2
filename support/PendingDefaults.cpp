#include "PendingDefaults.h"

#include "DefaultsFile.h"

namespace zk::support {

PendingDefaults::PendingDefaults(std::string path) : path_(std::move(path)) {}

PendingDefaults::~PendingDefaults() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::lock_guard flushing(flushing_);
    flush(kLastWait);
}

bool PendingDefaults::write(const nlohmann::json& values,
                            const std::vector<std::string>& removals) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : values.items())
            changes_[key] = Change{value, ++serial_};
        for (const auto& key : removals)
            changes_[key] = Change{std::nullopt, ++serial_};
    }
    std::unique_lock flushing(flushing_, std::try_to_lock);
    Flush result = Flush::Busy;
    // The worker is busy with the file: it takes these changes on its next round.
    if (flushing) result = flush(kCallerWait);
    if (result == Flush::Failed) return false;
    if (result == Flush::Busy) {
        std::lock_guard lock(mutex_);
        startWorker();
    }
    wake_.notify_all();
    return true;
}

PendingDefaults::Pending PendingDefaults::pendingAt(std::string_view key,
                                                    nlohmann::json* value) const {
    std::lock_guard lock(mutex_);
    const auto it = changes_.find(key);
    if (it == changes_.end()) return Pending::None;
    if (!it->second.value) return Pending::Removal;
    if (value) *value = *it->second.value;
    return Pending::Value;
}

bool PendingDefaults::settle(double seconds) const {
    std::unique_lock lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!changes_.empty()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.lock();
    }
    return true;
}

PendingDefaults::Flush PendingDefaults::flush(std::chrono::milliseconds lockWait) {
    std::map<std::string, Change, std::less<>> taken;
    {
        std::lock_guard lock(mutex_);
        if (changes_.empty()) return Flush::Done;
        taken = changes_;
    }
    const DefaultsEdit result = editDefaultsFile(
        path_,
        [&](nlohmann::json& store) {
            bool changed = false;
            for (const auto& [key, change] : taken) {
                const auto it = store.find(key);
                if (!change.value) {
                    if (it != store.end()) {
                        store.erase(it);
                        changed = true;
                    }
                } else if (it == store.end() || *it != *change.value) {
                    store[key] = *change.value;
                    changed = true;
                }
            }
            return changed;
        },
        lockWait);
    if (result == DefaultsEdit::Busy) return Flush::Busy;
    // Written, or for good not writable: either way these changes are done with. A key
    // changed again meanwhile keeps its newer change.
    std::lock_guard lock(mutex_);
    for (const auto& [key, change] : taken)
        if (const auto it = changes_.find(key);
            it != changes_.end() && it->second.serial == change.serial)
            changes_.erase(it);
    return result == DefaultsEdit::Done ? Flush::Done : Flush::Failed;
}

void PendingDefaults::startWorker() {
    if (worker_.joinable() || stopping_) return;
    try {
        worker_ = std::thread([this] { work(); });
    } catch (...) {
        // No thread: the changes wait for the next write or the destructor.
    }
}

void PendingDefaults::work() {
    constexpr std::chrono::milliseconds kFirstPause{50}, kLongestPause{1000};
    auto pause = kFirstPause;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (changes_.empty()) {
            wake_.wait(lock, [&] { return stopping_ || !changes_.empty(); });
            continue;
        }
        lock.unlock();
        Flush result;
        {
            std::lock_guard flushing(flushing_);
            result = flush(kWorkerWait);
        }
        lock.lock();
        if (result != Flush::Busy) {
            pause = kFirstPause;
            continue;
        }
        wake_.wait_for(lock, pause, [&] { return stopping_; });
        pause = std::min(pause * 2, kLongestPause);
    }
}

} // namespace zk::support
