// The main queue: work handed to it runs later, in order, on the thread that drains it
// (the host's main loop). One queue per process, shared by host and plug-in.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zk_dispatch_queue* dispatch_queue_t;
typedef void (*dispatch_function_t)(void* context);

// Any thread.
dispatch_queue_t dispatch_get_main_queue(void);
// Any thread, never blocks on the drainer (the lock is held only to append or take the whole
// queue); the call itself may allocate. Only the main queue exists. Out of memory, the work is
// dropped.
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);

// ---- Preallocated work for real-time threads -------------------------------------------------
// An item made once, then posted as often as needed from any thread, a real-time one included:
// posting takes no lock, allocates nothing and never waits. An item already pending is not
// queued twice, so a burst of posts before a drain runs its work once. Posted items run in the
// drain that follows, after the work queued with dispatch_async_f, in the order posted.
typedef struct ZKMainQueueItem* ZKMainQueueItemRef;
// Any thread; allocates. Null when out of memory or without work.
ZKMainQueueItemRef ZKMainQueueItemCreate(dispatch_function_t work, void* context);
// Any thread, lock-free and allocation-free. Not after ZKMainQueueItemDispose.
void ZKMainQueueItemPost(ZKMainQueueItemRef item);
// Any thread, also from inside the item's own work. The work does not run again and a pending
// post is dropped; when the work is running on the draining thread, the call waits for it to
// end. The caller must make sure no thread posts the item any more.
void ZKMainQueueItemDispose(ZKMainQueueItemRef item);

// Main thread: runs every item queued so far (items queued while draining run in the next
// drain). Returns the number of items run.
unsigned long ZKMainQueueDrain(void);
// Main thread: drains again and again (work queued by the work itself included) until a pass
// leaves the queue empty or `seconds` have passed; never waits for work to arrive. Returns the
// number of items run.
unsigned long ZKMainQueueDrainFor(double seconds);

#ifdef __cplusplus
}
#endif
