// The few calls the framework makes into the host's runtime, kept apart from the logic so
// that the logic reads the same whichever runtime stands behind it.
#pragma once

#include "zkplatform/AudioUnit.h"
#include "zkplatform/Dispatch.h"

namespace zk::host {

// Work the main thread runs soon after any thread raises the signal; raising takes no lock,
// allocates nothing and never waits, so the render thread may do it. Raises before the work
// runs coalesce into one run.
class MainThreadSignal {
public:
    // [main-thread] Throws std::bad_alloc when out of memory.
    MainThreadSignal(void (*work)(void*), void* context);
    // [any-thread, no thread raising any more] The work does not run after this returns.
    ~MainThreadSignal();
    MainThreadSignal(const MainThreadSignal&) = delete;
    MainThreadSignal& operator=(const MainThreadSignal&) = delete;
    // [any-thread] Lock-free and allocation-free.
    void raise() noexcept { ZKMainQueueItemPost(item); }

private:
    ZKMainQueueItemRef item;
};

// [calling thread] Tells the host's parameter listeners synchronously (ID may be all).
void announceParameterChange(AudioComponentInstance unit, AudioUnitParameterID id);
// [render-thread] Pulls a block from a connected upstream unit.
OSStatus renderUpstream(const AudioUnitConnection& connection, AudioUnitRenderActionFlags* flags,
                        const AudioTimeStamp* timeStamp, UInt32 frames, AudioBufferList* list);
// [any-thread] The bundle root of the image that contains `anchor`, or null.
CFURLRef copyBundleURLContaining(const void* anchor);

} // namespace zk::host
