// The host's input events as the core takes them: parameter values of the core's space become
// plugin::ParameterEvents (the core clamps values and ignores the meter and unknown IDs); every
// other event, or one too short for its type, is skipped. [audio-thread] no allocation.
#pragma once

#include "Processor.h"

#include "abi/Events.h"

namespace zk::clap {

// One block through `core`, split at the events' frames. The host sends its events sorted by
// time; they are read in chunks of a fixed array, each chunk sorted again so that a host that
// errs cannot send the core backwards, and an event past the block applies after its last frame.
void processBlock(plugin::Processor& core, const float* const* in, float* const* out,
                  uint32_t frames, const clap_input_events_t* events);

// Every event now, in the list's order (params.flush).
void applyEvents(plugin::Processor& core, const clap_input_events_t* events);

} // namespace zk::clap
