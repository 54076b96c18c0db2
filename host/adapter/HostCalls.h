// The few calls the framework makes into the host's runtime, kept apart from the logic so
// that the logic reads the same whichever runtime stands behind it.
#pragma once

#include "zkplatform/AudioUnit.h"

namespace zk::host {

// [any-thread] Tells the host's parameter listeners on the main thread that one parameter
// changed. Allocates one small record; never blocks.
void postParameterChange(AudioComponentInstance unit, AudioUnitParameterID id);
// [calling thread] Tells the host's parameter listeners synchronously (ID may be all).
void announceParameterChange(AudioComponentInstance unit, AudioUnitParameterID id);
// [render-thread] Pulls a block from a connected upstream unit.
OSStatus renderUpstream(const AudioUnitConnection& connection, AudioUnitRenderActionFlags* flags,
                        const AudioTimeStamp* timeStamp, UInt32 frames, AudioBufferList* list);
// [any-thread] The bundle root of the image that contains `anchor`, or null.
CFURLRef copyBundleURLContaining(const void* anchor);

} // namespace zk::host
