// `tolvalite snapshot OUT.png`: the real panel of a live instance, drawn as the view draws it.
#pragma once

#include "KnobOptions.h"

#include <optional>
#include <string>

namespace zk::snapshot {

struct PanelRequest {
    std::string output;
    std::string bundle;
    std::optional<float> knobs[tool::kKnobCount]; // in table order; unset: the unit's default
    std::string audio;                            // a file to play; empty: the built-in demo
    bool idle = false;                            // play nothing: a stopped unit
    double scale = 1;                             // UI scale
    int backing = 2;                              // device pixels per view point
};

// Seconds of audio played before the picture is taken.
inline constexpr double kPlaySeconds = 4;

// Draws the panel and writes it. Throws SnapshotError, render::RenderError (the audio file),
// tool::HostError (the unit refused) or Interrupted.
void snapshotPanel(const PanelRequest& request);

} // namespace zk::snapshot
