// The editor's platform-neutral panel: its controls, the polling of the effect, parameter writes
// framed by gesture notifications, pointer gestures, the UI scale and the drawing pipeline with
// its cached static layer. A view owns one controller, forwards its events and draws to it and
// runs its 30 Hz poll. The controller reaches the effect only through its parameter seam (never
// the effect's memory): the host calls of the platform runtime for the component
// (AudioUnitSeam), or what a plug-in format's host reports (plugin/PanelLink.h).
//
// Threads: everything here runs on the main thread; the object is not synchronised.
// Geometry: panel points at scale 1, y growing downward. View points are panel points times
// `scale` (plus `headerHeight` at the top); the pointer operations take view points.
#pragma once

#include "AudioUnitSeam.h"
#include "Canvas.h"
#include "LayerCaches.h"
#include "ParameterSeam.h"

#include <zkplatform/AudioUnit.h>
#include <zkplatform/CoreGraphics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zk::ui {

class PanelController;

// One control on the panel: a value record, held by value in the controller's vector.
struct Control {
    enum Type : int32_t {
        Knob = 0,        // continuous knob
        SteppedKnob = 1, // knob with one detent per legend
        Toggle = 2,
        LedButton = 3,
        Selector = 4, // rotary switch
        RadioRow = 5,
        TrimPot = 6
    };

    int32_t type = Knob;
    AudioUnitParameterID param = 0;
    CGPoint center{0, 0};
    // Knob, selector and trim-pot radius; for toggles, LED buttons and radio rows a size factor
    // (values <= 0 count as 1).
    double radius = 0;
    std::string label; // caption; empty: none
    // Knob legends, stepped-knob and selector position names, toggle legends (0 off, 1 on),
    // radio-row entries. None is not the same as an empty list for a knob's scale.
    std::optional<std::vector<std::string>> labels;
    float minValue = 0, maxValue = 0, defaultValue = 0; // range; a double-click restores default
    std::function<std::string(float)> formatter;        // value readout under a knob or trim pot
    float value = 0;  // last value read from or written to the effect
    double sweep = 0; // half travel in degrees; 0: 135 (55 selector)
    int32_t capColor = -1, faceColor = -1, ringColor = -1; // knob colours, -1 unset
    bool bipolar = false;                                  // value arc from twelve o'clock
    std::vector<float> taper; // breakpoints of a piecewise-linear travel (2 or more entries)
    bool logarithmic = false; // logarithmic travel (no taper and minValue > 0)
    bool vertical = false;    // radio row runs top to bottom
    double labelOffset = 0;   // caption centre below `center`; <= 0 automatic
    bool inDrawer = false;    // exists only while the drawer is open
    double labelSize = 0;     // caption size; <= 0 automatic
    int32_t knobStyle = -1;   // replaces the theme's knob style for this control; -1 none
    double spacing = 1.0;     // radio row width factor
    bool inverted = false;    // a toggle is drawn on at position 0
    int32_t accentColor = -1; // replaces silk, accent and tick for this control; -1 none
    std::function<bool(const PanelController&)> visible; // set and false: not drawn, not hit
    int32_t borderColor = -1;                            // LED button border colour; -1 none
    double innerRadius = 0; // knob hit ring: points closer to the centre do not hit
    int32_t lockParam = -1; // parameter whose value (>= 0.5) locks this control; -1 never

    // The radius as the size factor of a toggle, LED button or radio row.
    double sizeFactor() const { return radius > 0 ? radius : 1; }
    int labelCount() const { return labels ? static_cast<int>(labels->size()) : 0; }
};

class PanelController {
public:
    // A clickable rectangle that is not a control.
    struct HotSpot {
        CGRect rect{};
        std::function<void(PanelController&, CGPoint)> action;
        std::function<bool(const PanelController&)> enabled; // empty: always enabled
    };

    // A parameter polled besides the controls' own (a meter, a lock switch).
    struct WatchedParam {
        AudioUnitParameterID param = 0;
        float last = 0; // last value seen (moves only by more than the poll's dead band)
    };

    // What the controller takes from its surroundings. Empty members mean the real ones: the
    // system clock and the user's defaults. Tests and tools replace them (a fake clock, a store
    // of their own).
    struct Services {
        std::function<double()> clock; // absolute time in seconds
        // The number stored under a key, 0 when absent or of another type.
        std::function<double(const std::string& key)> readNumber;
        std::function<void(const std::string& key, double value)> writeNumber;
    };

    // Registers the bundle's fonts, reads the saved UI scale and starts the update check. The
    // panel of the unit `au`, through the host runtime's calls.
    PanelController(AudioUnit au, CGSize size, const char* panelId);
    PanelController(AudioUnit au, CGSize size, const char* panelId, Services services);
    // The same over another seam (not owned; it must outlive the controller); `au` stays null.
    PanelController(plugin::ParameterSeam& seam, CGSize size, const char* panelId,
                    Services services = {});
    ~PanelController(); // does not save the scale
    PanelController(const PanelController&) = delete;
    PanelController& operator=(const PanelController&) = delete;

    // ---- Fields (public: the view and the panel's painters read and set them) ----------------
    AudioUnit au = nullptr;        // the effect instance; not owned
    CGSize size{0, 0};             // panel size in points at scale 1
    double scale = 1.0;            // UI scale
    double minScale = 0.75;        // smallest scale the resize grip reaches
    double maxScale = 2.0;         // largest; a view lowers it to what fits on its screen
    std::string panelId;           // names the saved-scale key
    std::vector<Control> controls; // in hit-test and drawing order
    std::vector<WatchedParam> watchedParams;
    std::function<void(PanelController&)> paintFace;    // every draw, over the static layer
    std::function<void(PanelController&)> paintOverlay; // after the controls
    std::function<void()> onResize;                     // `scale` changed
    std::function<void()> onDetach;                     // the view left its window
    std::function<void(PanelController&)> paintStatic;  // the cached static layer
    std::function<bool(PanelController&)> onPoll;       // extra poll step; true: redraw
    double drawerHeight = 0;
    double headerHeight = 0;
    bool drawerOpen = false;
    std::vector<HotSpot> hotSpots;
    // Mouse hook: phase 0 down, 1 drag, 2 up; true on a down captures the gesture.
    std::function<bool(PanelController&, CGPoint, int phase, int clickCount, bool shift)> onMouse;
    double backingScale = 2.0; // device pixels per view point
    Bitmap staticImage; // cached static layer; invalid when none (assign Bitmap() to drop it)
    double staticScale = 0, staticBacking = 0; // what the cached layer was made for
    bool staticDrawerOpen = false;
    LayerCaches layerCaches;      // the renderers' reused pictures (tube, knob bodies, VU dial)
    int32_t seenGeneration = -1;  // last update generation seen
    uint32_t lastRenderCount = 0; // last processed-block count read from the effect
    double lastRenderTime = 0;    // when that count last changed (seconds)
    bool processing = true;       // the effect is processing audio
    int32_t activeControl = -1;   // control under a continuing drag
    bool dragMoved = false;       // moved more than 2 points vertically since mouse-down
    bool gripDragging = false;
    bool mouseCaptured = false; // the mouse hook owns the gesture
    double dragStartY = 0;      // panel y at mouse-down
    CGPoint gripStart{0, 0};    // view point at grip mouse-down
    double gripStartScale = 1.0;
    float dragStartNorm = 0;  // travel position at mouse-down
    float dragStartValue = 0; // value at mouse-down

    // ---- Effect, values and the saved scale -----------------------------------------------
    // Refreshes everything from the effect; true when anything visible changed. Allocates
    // nothing.
    bool poll();
    // Begin (true) or end of a parameter change gesture for the control's parameter.
    void gesture(const Control& c, bool begin);
    // The one write rule: clamp, quantise the stepped kinds, and when the value differs store
    // it and send it to every listener of the parameter.
    void set(Control& c, float v);
    // Stores `scale` under the saved-scale key.
    void saveScale();
    // "ZELVIK.<panelId>.uiScale".
    const std::string& scaleKey() const { return scaleKey_; }

    // Travel mapping of the continuous kinds, single precision: value to position 0..1 and back
    // (u already limited to 0..1).
    static float toNorm(const Control& c, float v);
    static float fromNorm(const Control& c, float u);

    // The value of a parameter as the panel knows it: the first watched entry with that ID,
    // else the first control of it, else a direct read from the effect (0 when that fails).
    float paramValue(AudioUnitParameterID id) const;
    // Whether the control's lock parameter holds it (lockParam >= 0 and its value >= 0.5).
    bool locked(const Control& c) const;
    // Whether the control exists now (drawer state, `visible`).
    bool shown(const Control& c) const;

    // Sizes: the drawer's part of the panel's height, the panel's full height, and the view's
    // frame in points (scale × (width, full height + header)) rounded half away from zero.
    double drawerExtent() const { return drawerOpen ? drawerHeight : 0; }
    double fullHeight() const { return size.height + drawerExtent(); }
    CGSize frameSize() const;
    // The panel point of a view point.
    CGPoint panelPoint(CGPoint v) const;

    // ---- Pointer (view points) ----------------------------------------------------------------
    int hit(CGPoint p) const; // first control under the panel point p, or -1
    void mouseDown(CGPoint v, int clickCount, bool shift);
    void mouseDragged(CGPoint v, bool shift);
    void mouseUp();
    // Ends the gesture in progress (a knob's drag, the grip, a captured mouse hook) as the
    // button's release would, without the click's own action: for a panel that goes away, or
    // loses its window, mid-drag. Nothing happens outside a gesture.
    void releaseGesture();
    // Positive delta raises the value: 1.0 per wheel line, 0.1 per precise unit.
    void scroll(CGPoint v, double delta, bool shift);

    // ---- Drawing, into the current canvas (`zk::ui::canvas()`) in view points ---------------
    void draw();
    void renderStatic();
    void drawControl(const Control& c);
    void drawLockShade(const Control& c);
    void drawGrip();

private:
    void start(); // what both constructors do once the seam is known
    double now() const;
    bool readParam(AudioUnitParameterID id, float& value) const;

    std::unique_ptr<AudioUnitSeam> ownSeam_; // the unit's seam, when made for a unit
    plugin::ParameterSeam* seam_;
    Services services_;
    std::string scaleKey_;
    bool staticOpaque_ = false; // the cached layer has no transparent pixel (a faster blit)
};

} // namespace zk::ui
