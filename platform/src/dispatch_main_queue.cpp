// The process-wide main queue: a locked FIFO of (function, context) pairs, drained by the
// host's main loop.
#include "zkplatform/Dispatch.h"
#include "zkplatform/RunLoop.h"

#include <chrono>
#include <deque>
#include <mutex>

struct zk_dispatch_queue {
    struct Item {
        dispatch_function_t work;
        void* context;
    };
    std::mutex mutex;
    std::deque<Item> items;
};

namespace {

zk_dispatch_queue& mainQueue() {
    // Never destroyed: plug-ins may queue work from static destructors at exit.
    static auto* queue = new zk_dispatch_queue;
    return *queue;
}

} // namespace

extern "C" {

dispatch_queue_t dispatch_get_main_queue(void) {
    return &mainQueue();
}

void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work) {
    if (queue != &mainQueue() || !work) return;
    {
        std::lock_guard lock(queue->mutex);
        queue->items.push_back({work, context});
    }
    ZKRunLoopWakeUp(); // a main loop waiting in ZKRunLoopRun drains it now
}

unsigned long ZKMainQueueDrain(void) {
    auto& queue = mainQueue();
    std::deque<zk_dispatch_queue::Item> batch;
    {
        std::lock_guard lock(queue.mutex);
        batch.swap(queue.items);
    }
    for (const auto& item : batch)
        item.work(item.context);
    return batch.size();
}

unsigned long ZKMainQueueDrainFor(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned long total = 0;
    for (;;) {
        total += ZKMainQueueDrain();
        {
            auto& queue = mainQueue();
            std::lock_guard lock(queue.mutex);
            if (queue.items.empty()) return total;
        }
        if (std::chrono::steady_clock::now() >= deadline) return total;
    }
}

} // extern "C"
