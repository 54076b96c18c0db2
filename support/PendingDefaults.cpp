#include "PendingDefaults.h"

#include "DefaultsFile.h"

#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace zk::support {

namespace {

struct Change {
    std::optional<nlohmann::json> value; // none: remove the key
    std::uint64_t serial = 0;
};
using Changes = std::map<std::string, Change, std::less<>>;

// A host may unload the plug-in while a worker still waits for the lock: keep this code mapped
// for the life of the process once a worker has started.
void keepCodeLoaded() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&keepCodeLoaded), &info) != 0 && info.dli_fname)
        ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

struct PendingDefaults::State {
    explicit State(std::string p) : path(std::move(p)) {}

    // Writes everything pending in one read-modify-write. Under `flushing`.
    DefaultsEdit flush(std::chrono::milliseconds lockWait) {
        Changes taken;
        {
            std::lock_guard lock(mutex);
            if (changes.empty()) return DefaultsEdit::Done;
            taken = changes;
        }
        const DefaultsEdit result = editDefaultsFile(
            path, [&](nlohmann::json& store) { return apply(taken, store); }, lockWait);
        if (result == DefaultsEdit::Busy) return result;
        // Written, or for good not writable: either way these changes are done with. A key
        // changed again meanwhile keeps its newer change.
        std::lock_guard lock(mutex);
        for (const auto& [key, change] : taken)
            if (const auto it = changes.find(key);
                it != changes.end() && it->second.serial == change.serial)
                changes.erase(it);
        return result;
    }

    static bool apply(const Changes& taken, nlohmann::json& store) {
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
    }

    // The worker: waits in the kernel's queue for the lock, so busy writers cannot starve it,
    // until nothing is pending and the owner has gone.
    static void work(const std::shared_ptr<State>& self) {
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->stopping || !self->changes.empty(); });
            if (self->changes.empty()) break;
            lock.unlock();
            {
                std::lock_guard flushingLock(self->flushing);
                self->flush(kWaitForLock);
            }
            lock.lock();
        }
        self->workerDone = true;
        self->wake.notify_all();
    }

    const std::string path;
    std::mutex flushing; // one read-modify-write of this process at a time, in order
    std::mutex mutex;    // the members below
    std::condition_variable wake;
    Changes changes;
    std::uint64_t serial = 0;
    bool workerStarted = false;
    bool workerDone = false;
    bool stopping = false;
};

PendingDefaults::PendingDefaults(std::string path)
    : state_(std::make_shared<State>(std::move(path))) {}

PendingDefaults::~PendingDefaults() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.stopping = true;
    s.wake.notify_all();
    if (!s.workerStarted) {
        // No worker (none was needed, or none could start): one last try here.
        lock.unlock();
        std::lock_guard flushing(s.flushing);
        s.flush(kLastWait);
        return;
    }
    // The worker holds its own reference to the state; it is joined when done in time and
    // otherwise left to finish when the lock comes free.
    s.wake.wait_for(lock, kLastWait, [&] { return s.workerDone; });
}

bool PendingDefaults::write(const nlohmann::json& values,
                            const std::vector<std::string>& removals) {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& [key, value] : values.items())
            s.changes[key] = Change{value, ++s.serial};
        for (const auto& key : removals)
            s.changes[key] = Change{std::nullopt, ++s.serial};
    }
    std::unique_lock flushing(s.flushing, std::try_to_lock);
    // Without `flushing` the worker is waiting for the lock: it takes these changes too.
    const DefaultsEdit result = flushing ? s.flush(kCallerWait) : DefaultsEdit::Busy;
    if (result == DefaultsEdit::Failed) return false;
    if (result == DefaultsEdit::Busy) {
        std::lock_guard lock(s.mutex);
        if (!s.workerStarted) {
            try {
                keepCodeLoaded();
                std::thread(&State::work, state_).detach();
                s.workerStarted = true;
            } catch (...) {
                // No thread: the changes wait for the next write or the destructor.
            }
        }
        s.wake.notify_all();
    }
    return true;
}

PendingDefaults::Pending PendingDefaults::pendingAt(std::string_view key,
                                                    nlohmann::json* value) const {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->changes.find(key);
    if (it == state_->changes.end()) return Pending::None;
    if (!it->second.value) return Pending::Removal;
    if (value) *value = *it->second.value;
    return Pending::Value;
}

bool PendingDefaults::settle(double seconds) const {
    std::unique_lock lock(state_->mutex);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!state_->changes.empty()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.lock();
    }
    return true;
}

} // namespace zk::support
