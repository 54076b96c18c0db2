// The knob values (plugin/KnobState.h) through a host's byte stream. [main]
//
// A host's stream may give fewer bytes a read than asked, and may hold more after our state
// (a host that saves the processor's and the controller's states one after the other in one
// stream): the reader takes exactly the state's own length.
#pragma once

#include "KnobState.h"
#include "abi/Stream.h"

namespace zk::vst3 {

// The values as a state, written whole; false when the stream takes less.
bool writeKnobs(IBStream& stream, const plugin::ParameterValues& values);
// A whole state read and, when it is sound, applied to `values`; on any error nothing changes.
plugin::StateError readKnobs(IBStream& stream, plugin::ParameterValues& values);

} // namespace zk::vst3
