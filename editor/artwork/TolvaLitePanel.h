// The TolvaLite panel: its fixed data (theme, controls, size, identifier, watched meter) and its
// painters, in the one place that every view, the snapshot tool and the benchmarks build it from.
#pragma once

#include "PanelController.h"
#include "Theme.h"
#include "VUMeter.h"

#include <memory>

namespace zk::ui {

// The panel's size in points at scale 1 and its identifier (the saved-scale key's middle).
inline constexpr CGSize kTolvaLiteSize{190, 690};
inline constexpr const char* kTolvaLitePanelId = "tolvalite500m";

// The instruments' windows (x, y, width, height).
inline constexpr CGRect kTubeWin{{16, 98}, {26, 66}};
inline constexpr CGRect kVuWin{{48, 98}, {126, 66}};

// The theme values this panel assigns to the shared theme.
Theme tolvaLiteTheme();
// The meter's look on this panel.
VUStyle tolvaLiteVUStyle();

// The spacing of a knob's legends on the panel: every whole number up to 6, every second one
// on a longer scale (TUBE's 0 to 8).
int legendStep(uint32_t knobId);

// Lamp level of the tube window: with the effect processing, min(1, BASS·0.5/6 + TUBE·0.65/8)
// · 0.82 + 0.18 in single precision; 0.05 otherwise.
float tubeGlow(float bass, float tube, bool processing);

// Makes the panel's controller for an instance, as a view does before it exists: assigns the
// theme, creates the controller (fonts, saved scale, update check), sets the drawer, the
// watched meter, the painters and the four knobs. The view then sizes itself with
// `frameSize()`, polls once and installs `onResize`. Main thread.
std::unique_ptr<PanelController> makeTolvaLitePanel(AudioUnit au,
                                                    PanelController::Services services = {});
// The same panel over a plug-in format's seam (not owned; it must outlive the controller).
std::unique_ptr<PanelController> makeTolvaLitePanel(plugin::ParameterSeam& seam,
                                                    PanelController::Services services = {});

} // namespace zk::ui
