// The TolvaLite panel: a brushed champagne strip with the product name, a lit tube window and a
// VU meter above four knobs. The static painter draws what never changes while the panel is
// open (it lands in the controller's cached layer); the face painter draws the instruments on
// every draw, reusing the pictures the controller keeps for them (its layerCaches).
#include "TolvaLitePanel.h"

#include "Parameters.h"
#include "Primitives.h"
#include "Rack.h"
#include "TubeWindow.h"

#include <algorithm>
#include <cstdio>

namespace zk::ui {
namespace {

using plugin::kMeterId;
using plugin::kMeterRest;
// The knobs the face's painters read.
constexpr uint32_t kBass = plugin::paramId("bass"), kTube = plugin::paramId("tube");

constexpr uint32_t kPlateSeed = 0x2545F491u; // 625341585
constexpr int32_t kInk = 0x3A2A18;           // screen print

void drawStatic(PanelController&) {
    Canvas& c = cg();
    c.fill(Path::rect(CGRectMake(0, 0, kTolvaLiteSize.width, kTolvaLiteSize.height)),
           rgb(0x0C0C0E));

    const CGRect plateRect = CGRectMake(4, 4, 182, 682);
    const Path plate = Path::roundedRect(plateRect, 5, 5);
    shadowed(2, 6, 0.8, [&] { c.fill(plate, rgb(0xD9C59A)); }); // casts onto the dark border
    rack::brushedPlate(plate, plateRect, 0xE8D8B4, 0xD9C59A, 0xC6AF82, kPlateSeed, 0.55);
    c.stroke(plate, Color::white(0.45), {0.8, LineCap::Butt, LineJoin::Miter});

    drawScrew({95, 18}, 6);
    drawScrew({95, 672}, 6);

    textFont("TOLVA", "Futura-Bold", {95, 52}, 26, rgb(kInk), 3.2);
    c.fill(Path::roundedRect(CGRectMake(78, 67, 34, 13), 6.5, 6.5), rgb(kInk));
    textFont("LITE", "AvenirNext-DemiBold", {95, 73.5}, 8, rgb(0xF1E4C6), 2.8);

    // Engraved maker's logo: a light copy half a point right and 0.6 below the dark one.
    textFont("ZELVIK SOUND", "AvenirNext-DemiBold", {95.5, 645.6}, 7, rgb(0xFFF6E0, 0.6), 2.4);
    textFont("ZELVIK SOUND", "AvenirNext-DemiBold", {95, 645}, 7, rgb(0x6E5A40), 2.4);
}

void drawFace(PanelController& pc) {
    const float tube = pc.paramValue(kTube), bass = pc.paramValue(kBass);
    drawTube(kTubeWin, tubeGlow(bass, tube, pc.processing), pc.layerCaches.tube);
    static const VUStyle kStyle = tolvaLiteVUStyle(); // made once, not every frame
    drawVU(kVuWin, pc.paramValue(kMeterId), kStyle, pc.layerCaches.vuDials);
}

std::vector<std::string> legends(int from, int to, int step) {
    std::vector<std::string> out;
    for (int v = from; v <= to; v += step) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", v);
        out.emplace_back(text);
    }
    return out;
}

// A knob of the table at height y on the strip, with a legend every `step`.
Control knob(uint32_t id, double y, int step) {
    const plugin::ParamInfo& p = plugin::kParams[id];
    Control c;
    c.type = Control::Knob;
    c.param = p.id;
    c.label = p.name;
    c.center = {95, y};
    c.radius = 29;
    c.labels = legends(static_cast<int>(p.minValue), static_cast<int>(p.maxValue), step);
    c.minValue = p.minValue;
    c.maxValue = p.maxValue;
    c.defaultValue = p.defaultValue;
    return c;
}

// Fills in what every view's panel shares, whatever its seam.
std::unique_ptr<PanelController> finish(std::unique_ptr<PanelController> pc) {
    pc->drawerHeight = 0;
    pc->drawerOpen = false;
    pc->watchedParams = {{kMeterId, kMeterRest}};
    pc->paintStatic = drawStatic;
    pc->paintFace = drawFace;
    // The knobs from top to bottom, in table order; TUBE's scale is labelled every other step.
    constexpr double kKnobTop = 238, kKnobPitch = 102;
    for (uint32_t n = 0; n < plugin::kKnobCount; ++n) {
        const uint32_t id = plugin::kKnobIds[n];
        pc->controls.push_back(knob(id, kKnobTop + kKnobPitch * n, legendStep(id)));
    }
    for (Control& c : pc->controls) {
        c.labelOffset = 47;
        c.labelSize = 9;
    }
    return pc;
}

} // namespace

Theme tolvaLiteTheme() {
    Theme t;
    t.silk = kInk;
    t.accent = 0x9A3412;
    t.led = 0xFF5A2A;
    t.knobTop = 0x34343A;
    t.knobBottom = 0x060606;
    t.capTop = 0x48484E;
    t.capBottom = 0x111114;
    t.pointer = 0xE9DFC6;
    t.buttonTop = 0x4A4B50;
    t.buttonBottom = 0x1A1B1E;
    t.radioLabel = -1;
    t.knobStyle = 5;
    t.fontName = fontNameRef("AvenirNext-Medium");
    t.boldFontName = fontNameRef("AvenirNext-DemiBold");
    t.tick = kInk;
    t.minorTicks = 4;
    t.buttonStyle = 1;
    t.valueGlow = false;
    t.pointerLine = false;
    t.dotTicks = false;
    t.arc = -1;
    t.arcFromRing = false;
    t.ledGlow = false;
    return t;
}

VUStyle tolvaLiteVUStyle() {
    VUStyle s;
    s.bezel = 2;
    s.face = 5;
    s.dbScale = false;
    s.title = "TUBE";
    s.titleFont = "Futura-Bold";
    s.titleSize = 13;
    s.titleKern = 2;
    s.subtitle = "HARMONICS";
    s.boxedTitle = false;
    s.needleColor = -1;
    s.needleAccent = -1;
    return s;
}

int legendStep(uint32_t knobId) {
    return plugin::kParams[knobId].maxValue > 6 ? 2 : 1;
}

float tubeGlow(float bass, float tube, bool processing) {
    if (!processing) return 0.05f;
    return std::min(1.0f, bass * 0.5f / 6.0f + tube * 0.65f * 0.125f) * 0.82f + 0.18f;
}

std::unique_ptr<PanelController> makeTolvaLitePanel(AudioUnit au,
                                                    PanelController::Services services) {
    theme() = tolvaLiteTheme(); // before anything is drawn or measured
    return finish(std::make_unique<PanelController>(au, kTolvaLiteSize, kTolvaLitePanelId,
                                                    std::move(services)));
}

std::unique_ptr<PanelController> makeTolvaLitePanel(plugin::ParameterSeam& seam,
                                                    PanelController::Services services) {
    theme() = tolvaLiteTheme();
    return finish(std::make_unique<PanelController>(seam, kTolvaLiteSize, kTolvaLitePanelId,
                                                    std::move(services)));
}

} // namespace zk::ui
