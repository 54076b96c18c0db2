// The private property through which the editor and hosts see whether audio flows: 8 bytes,
// the count of processed blocks, then the bypass state as 0 or 1.
#pragma once

#include "zkplatform/AudioUnit.h"

namespace zk {

inline constexpr AudioUnitPropertyID kRenderStatusProperty = 64000;

struct RenderStatus {
    UInt32 renderCount = 0; // blocks that ran the effect's processing; wraps
    UInt32 bypassed = 0;    // 1 while bypassed
};
static_assert(sizeof(RenderStatus) == 8);

} // namespace zk
