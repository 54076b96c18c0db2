// The process-wide main queue: a locked FIFO of (function, context) pairs, and beside it a
// lock-free stack of preallocated items that real-time threads post; both drained by the host's
// main loop.
#include "zkplatform/Dispatch.h"
#include "main_queue_internal.h"
#include "zkplatform/RunLoop.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

struct ZKMainQueueItem {
    static constexpr unsigned kPending = 1;  // on the posted stack, or about to be
    static constexpr unsigned kDisposed = 2; // its owner let go: whoever holds it last frees it
    static constexpr unsigned kRunning = 4;  // its work runs on the draining thread
    dispatch_function_t work;
    void* context;
    std::atomic<unsigned> state{0};
    ZKMainQueueItem* next = nullptr; // link on the posted stack while pending
};

struct zk_dispatch_queue {
    struct Item {
        dispatch_function_t work;
        void* context;
    };
    std::mutex mutex;
    std::vector<Item> items; // taken whole by the drainer, so a vector keeps the order
};

namespace {

// The posted items: pushed by any thread with a compare-and-swap, taken whole by the drainer with
// one exchange (a single consumer, so no item is popped while another thread reads it). A
// constant-initialised global: the first post allocates nothing either.
constinit std::atomic<ZKMainQueueItem*> posted{nullptr};
// Items alive. Posting makes no system call, so it cannot wake a waiting main loop; while any item
// exists the loop looks at the posted stack on a short period instead.
constinit std::atomic<unsigned> liveItems{0};

void destroy(ZKMainQueueItem* item) {
    delete item;
    liveItems.fetch_sub(1, std::memory_order_relaxed);
}
// The item whose work the drainer is running (set before the item is claimed), so that a
// dispose from another thread can wait for that work to end without touching the item.
constinit std::atomic<ZKMainQueueItem*> runningItem{nullptr};
// The item whose work runs on this thread.
thread_local ZKMainQueueItem* insideWork = nullptr;

zk_dispatch_queue& mainQueue() {
    // Never destroyed: plug-ins may queue work from static destructors at exit.
    static auto* queue = new zk_dispatch_queue;
    return *queue;
}

// Runs the items posted so far, oldest first. Each item's pending mark is cleared before its
// work runs, so a post made meanwhile queues it again for the next drain.
unsigned long runPosted() {
    ZKMainQueueItem* newestFirst = posted.exchange(nullptr, std::memory_order_acquire);
    ZKMainQueueItem* oldestFirst = nullptr;
    while (newestFirst) {
        ZKMainQueueItem* next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    unsigned long ran = 0;
    while (oldestFirst) {
        ZKMainQueueItem* item = oldestFirst;
        oldestFirst = item->next; // read before the item can be posted (or freed) again
        runningItem.store(item, std::memory_order_seq_cst);
        // Claim it: not pending any more (a post from now on queues it again), running.
        unsigned s = item->state.load(std::memory_order_acquire);
        bool claimed = false;
        while (!(s & ZKMainQueueItem::kDisposed) && !claimed)
            claimed = item->state.compare_exchange_weak(
                s, (s & ~ZKMainQueueItem::kPending) | ZKMainQueueItem::kRunning,
                std::memory_order_acq_rel);
        if (!claimed) { // disposed while it waited: dropped
            runningItem.store(nullptr, std::memory_order_release);
            destroy(item);
            continue;
        }
        insideWork = item;
        item->work(item->context);
        insideWork = nullptr;
        const unsigned after =
            item->state.fetch_and(~ZKMainQueueItem::kRunning, std::memory_order_acq_rel);
        if ((after & ZKMainQueueItem::kDisposed) && !(after & ZKMainQueueItem::kPending))
            destroy(item); // disposed during its work; not queued again
        runningItem.store(nullptr, std::memory_order_release);
        ++ran;
    }
    return ran;
}

} // namespace

bool zkMainQueueHasPosted() {
    return posted.load(std::memory_order_acquire) != nullptr;
}

bool zkMainQueueHasItems() {
    return liveItems.load(std::memory_order_relaxed) != 0;
}

extern "C" {

dispatch_queue_t dispatch_get_main_queue(void) {
    return &mainQueue();
}

void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work) {
    if (queue != &mainQueue() || !work) return;
    {
        std::lock_guard lock(queue->mutex);
        try {
            queue->items.push_back({work, context});
        } catch (...) {
            // Out of memory: the work is dropped rather than an exception crossing into C.
            return;
        }
    }
    ZKRunLoopWakeUp(); // a main loop waiting in ZKRunLoopRun drains it now
}

ZKMainQueueItemRef ZKMainQueueItemCreate(dispatch_function_t work, void* context) {
    if (!work) return nullptr;
    auto* item = new (std::nothrow) ZKMainQueueItem;
    if (!item) return nullptr;
    item->work = work;
    item->context = context;
    liveItems.fetch_add(1, std::memory_order_relaxed);
    return item;
}

void ZKMainQueueItemPost(ZKMainQueueItemRef item) {
    if (!item) return;
    if (item->state.fetch_or(ZKMainQueueItem::kPending, std::memory_order_acq_rel) &
        ZKMainQueueItem::kPending)
        return; // already queued: its work will see this post's effects too
    ZKMainQueueItem* head = posted.load(std::memory_order_relaxed);
    do {
        item->next = head;
    } while (!posted.compare_exchange_weak(head, item, std::memory_order_release,
                                           std::memory_order_relaxed));
}

void ZKMainQueueItemDispose(ZKMainQueueItemRef item) {
    if (!item) return;
    const unsigned was =
        item->state.fetch_or(ZKMainQueueItem::kDisposed, std::memory_order_acq_rel);
    if (insideWork == item) return; // from its own work: the drain frees it afterwards
    if (was & ZKMainQueueItem::kRunning) {
        // Its work runs on the draining thread: the caller may free what the work uses once
        // this returns, so wait for the work to end. The drain frees the item.
        while (runningItem.load(std::memory_order_acquire) == item)
            std::this_thread::yield();
        return;
    }
    if (!(was & ZKMainQueueItem::kPending)) destroy(item); // else the drain frees it
}

unsigned long ZKMainQueueDrain(void) {
    auto& queue = mainQueue();
    std::vector<zk_dispatch_queue::Item> batch; // allocates nothing until swapped
    {
        std::lock_guard lock(queue.mutex);
        batch.swap(queue.items);
    }
    for (const auto& item : batch)
        item.work(item.context);
    return batch.size() + runPosted();
}

unsigned long ZKMainQueueDrainFor(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned long total = 0;
    for (;;) {
        total += ZKMainQueueDrain();
        {
            auto& queue = mainQueue();
            std::lock_guard lock(queue.mutex);
            if (queue.items.empty() && !posted.load(std::memory_order_acquire)) return total;
        }
        if (std::chrono::steady_clock::now() >= deadline) return total;
    }
}

} // extern "C"
