// The lit vacuum-tube window of the panel face, a painter into the current canvas. The plain
// call keeps nothing between calls; the panel's own call reuses pictures from a cache it owns.
#pragma once

#include "DeviceLayer.h"

#include <zkplatform/CoreGraphics.h>

#include <optional>

namespace zk::ui {

// A stored picture of the window: its size, device placement and glow level (the bare window
// with its shadow is stored under level 0 in a cache of its own).
struct TubeLayerKey {
    double width, height, scale, fx, fy, glow;
    bool operator==(const TubeLayerKey&) const = default;
};

// What the tube window reuses between draws, kept by its owner: the bare window with its
// blurred shadow, the whole pictures of steady glow levels, and the last picture drawn (a
// level is stored once it is drawn twice in a row, so a moving glow costs no extra renders).
struct TubeWindowCache {
    LayerCache<TubeLayerKey, 4> windows;
    LayerCache<TubeLayerKey, 4> lit;
    std::optional<TubeLayerKey> previous;
};

// Draws the tube window into w. glow is the lamp level: 0.05 almost dark, 1 full glow
// (limited to 0..1; a non-finite level draws the tube dark). Keeps no state.
void drawTube(CGRect w, double glow);
// The same picture, reusing and filling `cache` (pictures at the device's resolution; the
// same pixels up to the 8-bit rounding of compositing them).
void drawTube(CGRect w, double glow, TubeWindowCache& cache);

} // namespace zk::ui
