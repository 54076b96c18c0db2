// Saving and restoring the four knob values through the host's state interface. Each knob is
// one property: the key is kStateKeyPrefix and the knob's port symbol, the value an atom:Float.
#pragma once

#include <lv2/state/state.h>

namespace zk::lv2 {

// [instantiation] The state:interface record handed to hosts through extension_data.
const LV2_State_Interface& stateInterface();

} // namespace zk::lv2
