// The pictures a panel's renderers reuse from frame to frame, as one value that the panel owns
// and hands to its drawing: the tube window's layers, the style-5 knob bodies and the VU dials,
// each a LayerCache at the device's resolution. Nothing of it is global or per thread: two
// panels keep two sets, and the renderers' plain calls use none. Main thread only.
#pragma once

#include "Knob.h"
#include "TubeWindow.h"
#include "VUMeter.h"

namespace zk::ui {

struct LayerCaches {
    TubeWindowCache tube;
    KnobBodyCache knobBodies;
    VUDialCache vuDials;
};

} // namespace zk::ui
