// The main loop: timers and descriptor sources kept in small vectors (an editor has one timer
// and one connection), one eventfd to end a wait early, and ppoll for the wait itself.
#include "zkplatform/RunLoop.h"

#include "zkplatform/Dispatch.h"

#include "main_queue_internal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

struct ZKRunLoopTimer {
    double interval;
    double due; // monotonic seconds
    ZKRunLoopTimerProc proc;
    void* context;
    bool live = true;
};

struct ZKRunLoopSource {
    int fd;
    ZKRunLoopPrepareProc prepare;
    ZKRunLoopDispatchProc dispatch;
    void* context;
    bool live = true;
    bool ready = false; // prepare said so in this pass
};

namespace {

// Longest a posted item waits for a main loop that has nothing else to do (seconds).
constexpr double kPostedItemLatency = 0.02;

// Read by signal handlers: plain lock-free atomics only.
std::atomic<int> wakeFd{-1};
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

struct Loop {
    std::vector<std::unique_ptr<ZKRunLoopTimer>> timers;
    std::vector<std::unique_ptr<ZKRunLoopSource>> sources;
    std::vector<pollfd> fds; // reused by every pass
    bool running = false;
};

Loop& loop() {
    static auto* instance = new Loop; // never destroyed: plug-ins may remove sources at exit
    return *instance;
}

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void ensureWakeFd() {
    if (wakeFd.load() >= 0) return;
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd >= 0) wakeFd.store(fd);
}

void drainWakeFd(int fd) {
    uint64_t count = 0;
    while (read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
    }
}

template <typename T> void sweep(std::vector<std::unique_ptr<T>>& items) {
    std::erase_if(items, [](const std::unique_ptr<T>& item) { return !item->live; });
}

template <typename T> void forget(std::vector<std::unique_ptr<T>>& items, T* item) {
    if (item == nullptr) return;
    item->live = false;
    // Outside a pass nothing can be iterating: free at once. Inside one, the pass sweeps.
    if (!loop().running) sweep(items);
}

// Fires each timer that is due at most once; timers added by a callback wait for the next pass.
void fireTimers() {
    Loop& l = loop();
    const size_t count = l.timers.size();
    for (size_t i = 0; i < count; ++i) {
        ZKRunLoopTimer* t = l.timers[i].get();
        if (!t->live) continue;
        const double t0 = now();
        if (t->due > t0) continue;
        t->due += t->interval;
        if (t->due <= t0) t->due = t0 + t->interval; // more than a tick late: restart from now
        t->proc(t->context);
    }
}

// Seconds until the next live timer is due (may be negative), or infinity.
double untilNextTimer(double t0) {
    double next = INFINITY;
    for (const auto& t : loop().timers)
        if (t->live) next = std::min(next, t->due - t0);
    return next;
}

// One pass; `deadline` is monotonic seconds or infinity.
void runPass(double deadline) {
    Loop& l = loop();
    ZKMainQueueDrain();
    fireTimers();

    bool readyNow = false;
    for (size_t i = 0; i < l.sources.size(); ++i) {
        ZKRunLoopSource* s = l.sources[i].get();
        s->ready = s->live && s->prepare != nullptr && s->prepare(s->context);
        readyNow = readyNow || s->ready;
    }

    std::vector<pollfd>& fds = l.fds;
    fds.clear();
    const int wfd = wakeFd.load();
    fds.push_back({wfd, POLLIN, 0});
    for (const auto& s : l.sources)
        fds.push_back({s->live ? s->fd : -1, POLLIN, 0});

    const double t0 = now();
    double wait = std::min(untilNextTimer(t0), deadline - t0);
    // Real-time threads post items without a system call, so nothing wakes the wait for them:
    // while items exist, look again after a short while.
    if (zkMainQueueHasItems()) wait = std::min(wait, kPostedItemLatency);
    if (readyNow || stopRequested.load() || zkMainQueueHasPosted()) wait = 0;
    wait = std::max(wait, 0.0);
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (std::isfinite(wait)) {
        timeout.tv_sec = static_cast<time_t>(wait);
        timeout.tv_nsec = static_cast<long>((wait - static_cast<double>(timeout.tv_sec)) * 1e9);
        timeoutPtr = &timeout;
    }
    const int n = ppoll(fds.data(), fds.size(), timeoutPtr, nullptr);
    if (n < 0 && errno != EINTR) return;
    if (n > 0 && (fds[0].revents & POLLIN)) drainWakeFd(wfd);

    // Sources added during this pass have no poll entry yet; they wait for the next pass.
    const size_t polled = fds.size() - 1;
    for (size_t i = 0; i < polled && i < l.sources.size(); ++i) {
        ZKRunLoopSource* s = l.sources[i].get();
        const short revents = n > 0 ? fds[i + 1].revents : 0;
        if (!s->live) continue;
        if (s->ready || (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            s->dispatch(s->context);
    }
}

} // namespace

extern "C" {

ZKRunLoopTimerRef ZKRunLoopAddTimer(Float64 intervalSeconds, ZKRunLoopTimerProc proc,
                                    void* context) {
    if (proc == nullptr || !(intervalSeconds > 0) || !std::isfinite(intervalSeconds))
        return nullptr;
    ensureWakeFd();
    auto timer = std::make_unique<ZKRunLoopTimer>(
        ZKRunLoopTimer{intervalSeconds, now() + intervalSeconds, proc, context});
    ZKRunLoopTimer* ref = timer.get();
    loop().timers.push_back(std::move(timer));
    return ref;
}

void ZKRunLoopRemoveTimer(ZKRunLoopTimerRef timer) {
    forget(loop().timers, timer);
}

UInt32 ZKRunLoopTimerCount(void) {
    UInt32 count = 0;
    for (const auto& t : loop().timers)
        count += t->live ? 1 : 0;
    return count;
}

ZKRunLoopSourceRef ZKRunLoopAddSource(int fd, ZKRunLoopPrepareProc prepare,
                                      ZKRunLoopDispatchProc dispatch, void* context) {
    if (fd < 0 || dispatch == nullptr) return nullptr;
    ensureWakeFd();
    auto source =
        std::make_unique<ZKRunLoopSource>(ZKRunLoopSource{fd, prepare, dispatch, context});
    ZKRunLoopSource* ref = source.get();
    loop().sources.push_back(std::move(source));
    return ref;
}

void ZKRunLoopRemoveSource(ZKRunLoopSourceRef source) {
    forget(loop().sources, source);
}

SInt32 ZKRunLoopRun(Float64 seconds) {
    Loop& l = loop();
    if (l.running) return kZKRunLoopBusy;
    ensureWakeFd();
    const double deadline = (seconds >= 0 && std::isfinite(seconds)) ? now() + seconds : INFINITY;
    l.running = true;
    SInt32 result = kZKRunLoopTimedOut;
    for (;;) {
        runPass(deadline);
        sweep(l.timers);
        sweep(l.sources);
        if (stopRequested.exchange(false)) {
            result = kZKRunLoopStopped;
            break;
        }
        if (now() >= deadline) break;
    }
    l.running = false;
    return result;
}

void ZKRunLoopStop(void) {
    stopRequested.store(true);
    ZKRunLoopWakeUp();
}

void ZKRunLoopWakeUp(void) {
    const int fd = wakeFd.load();
    if (fd < 0) return; // no loop has run or been given work yet: nobody waits
    const uint64_t one = 1;
    const int saved = errno; // signal handlers must leave errno alone
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
    errno = saved;
}

} // extern "C"
