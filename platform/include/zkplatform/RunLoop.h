// The host's main loop: one per process, on the main thread. Each pass drains the main queue
// (Dispatch.h), fires the timers that are due, lets every file-descriptor source prepare (flush
// its output, say whether it already holds work), then waits until a descriptor is readable,
// the next timer is due, work is queued on the main queue or the loop is stopped, and
// dispatches the sources that are ready. Editors put their window system's connection and
// their refresh timer here; hosts run it with ZKRunLoopRun.
//
// Threads: everything is [main-thread] except ZKRunLoopStop and ZKRunLoopWakeUp.
// Callbacks may add and remove timers and sources (their own included) and may stop the loop;
// a removed timer or source is never called again, even later in the same pass.
#pragma once

#include "zkplatform/AudioUnit.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZKRunLoopTimer* ZKRunLoopTimerRef;
typedef struct ZKRunLoopSource* ZKRunLoopSourceRef;

typedef void (*ZKRunLoopTimerProc)(void* context);
// Called once per pass before the loop waits. Returns true when the source already holds work
// that its descriptor will not announce (events a library has read and queued): the loop then
// does not block and dispatches the source in this pass.
typedef Boolean (*ZKRunLoopPrepareProc)(void* context);
// Called when the descriptor is readable or has hung up, or after prepare returned true.
typedef void (*ZKRunLoopDispatchProc)(void* context);

// [main-thread] A repeating timer, first due one interval from now, then every interval. A tick
// more than an interval late fires once and the schedule restarts from it (missed ticks are
// not made up).
// Returns null for an interval that is not a positive finite number or a null proc.
ZKRunLoopTimerRef ZKRunLoopAddTimer(Float64 intervalSeconds, ZKRunLoopTimerProc proc,
                                    void* context);
// [main-thread] Stops and forgets the timer. Null is ignored.
void ZKRunLoopRemoveTimer(ZKRunLoopTimerRef timer);
// [main-thread] The number of timers that exist now.
UInt32 ZKRunLoopTimerCount(void);

// [main-thread] Watches `fd` for input. `prepare` may be null. Returns null for a negative fd
// or a null dispatch proc. The descriptor stays the caller's: removing the source does not
// close it.
ZKRunLoopSourceRef ZKRunLoopAddSource(int fd, ZKRunLoopPrepareProc prepare,
                                      ZKRunLoopDispatchProc dispatch, void* context);
// [main-thread] Stops watching. Null is ignored.
void ZKRunLoopRemoveSource(ZKRunLoopSourceRef source);

enum : SInt32 {
    kZKRunLoopStopped = 1,  // ZKRunLoopStop was called
    kZKRunLoopTimedOut = 2, // `seconds` passed
    kZKRunLoopBusy = -1     // called from inside the loop: nested runs are not supported
};

// [main-thread] Runs passes until ZKRunLoopStop or until `seconds` have passed (a negative or
// infinite value: no limit). A stop requested while the loop was not running makes the next
// run return after its first pass, so a signal that arrives just before the run is not lost.
SInt32 ZKRunLoopRun(Float64 seconds);
// [any thread, async-signal-safe] Makes the current (or next) run return after its pass.
void ZKRunLoopStop(void);
// [any thread, async-signal-safe] Ends the loop's current wait early (the main queue calls it
// whenever work is queued).
void ZKRunLoopWakeUp(void);

#ifdef __cplusplus
}
#endif
