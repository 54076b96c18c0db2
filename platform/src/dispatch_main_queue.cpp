// The process-wide main queue: a locked FIFO of (function, context) pairs, and beside it a
// lock-free stack of preallocated items that real-time threads post; both drained by the host's
// main loop.
#include "zkplatform/Dispatch.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <vector>

struct ZKMainQueueItem {
    static constexpr unsigned kPending = 1;  // on the posted stack, or about to be
    static constexpr unsigned kDisposed = 2; // its owner let go: the drain frees it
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
        const unsigned was =
            item->state.fetch_and(~ZKMainQueueItem::kPending, std::memory_order_acq_rel);
        if (was & ZKMainQueueItem::kDisposed) {
            delete item;
            continue;
        }
        item->work(item->context);
        ++ran;
    }
    return ran;
}

} // namespace

extern "C" {

dispatch_queue_t dispatch_get_main_queue(void) {
    return &mainQueue();
}

void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work) {
    if (queue != &mainQueue() || !work) return;
    std::lock_guard lock(queue->mutex);
    try {
        queue->items.push_back({work, context});
    } catch (...) {
        // Out of memory: the work is dropped rather than an exception crossing into C.
    }
}

ZKMainQueueItemRef ZKMainQueueItemCreate(dispatch_function_t work, void* context) {
    if (!work) return nullptr;
    auto* item = new (std::nothrow) ZKMainQueueItem;
    if (!item) return nullptr;
    item->work = work;
    item->context = context;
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
    if (!(was & ZKMainQueueItem::kPending)) delete item; // else the drain frees it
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
