// Per-frame cost of the panel's knobs, and of everything the panel redraws per frame: the four
// knobs, the VU meter and the tube window, at 1 and 2 pixels per point, reusing pictures from
// caches as the panel does (and, for comparison, through the plain calls that keep nothing).
// The goal for a whole frame at 2 pixels per point is under 2 ms.
#include "Knob.h"
#include "LayerCaches.h"
#include "TolvaLitePanel.h"
#include "TubeWindow.h"
#include "VUMeter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace zk::ui;

const CGSize kPanel = kTolvaLiteSize;

// The panel's four knobs, as the panel itself defines them.
const std::vector<Control>& panelKnobs() {
    static const std::vector<Control> knobs = makeTolvaLitePanel(nullptr)->controls;
    return knobs;
}

void usePanelTheme() {
    theme() = tolvaLiteTheme();
}

// caches null: the plain calls.
void drawPanelKnob(const Control& k, float value, LayerCaches* caches) {
    if (caches)
        drawKnob(k.center, k.radius, value, &*k.labels, 135, -1, 11, -1, -1, false,
                 caches->knobBodies);
    else
        drawKnob(k.center, k.radius, value, &*k.labels, 135, -1, 11, -1, -1, false);
}

void style5Knob(benchmark::State& state, LayerCaches* caches) {
    usePanelTheme();
    Bitmap surface(kPanel, static_cast<double>(state.range(0)));
    Canvas canvas(surface);
    CanvasScope scope(canvas);
    int64_t frame = 0;
    for (auto _ : state)
        drawPanelKnob(panelKnobs()[0], static_cast<float>(frame++ % 100) / 100, caches);
}

void BM_Style5Knob(benchmark::State& state) {
    LayerCaches caches;
    style5Knob(state, &caches);
}
BENCHMARK(BM_Style5Knob)->ArgName("density")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_Style5KnobPlain(benchmark::State& state) {
    style5Knob(state, nullptr);
}
BENCHMARK(BM_Style5KnobPlain)->ArgName("density")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// What the panel redraws every frame above its cached static layer.
void panelFrame(benchmark::State& state, LayerCaches* caches) {
    usePanelTheme();
    Bitmap surface(kPanel, static_cast<double>(state.range(0)));
    Canvas canvas(surface);
    CanvasScope scope(canvas);
    const VUStyle style = tolvaLiteVUStyle();
    int64_t frame = 0;
    for (auto _ : state) {
        const float v = static_cast<float>(frame % 100) / 100;
        const float level = -12.0f + static_cast<float>(frame % 15);
        if (caches) {
            drawTube(kTubeWin, 0.82, caches->tube);
            drawVU(kVuWin, level, style, caches->vuDials);
        } else {
            drawTube(kTubeWin, 0.82);
            drawVU(kVuWin, level, style);
        }
        for (const Control& k : panelKnobs())
            drawPanelKnob(k, v, caches);
        ++frame;
    }
}

void BM_PanelFrame(benchmark::State& state) {
    LayerCaches caches;
    panelFrame(state, &caches);
}
BENCHMARK(BM_PanelFrame)->ArgName("density")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PanelFramePlain(benchmark::State& state) {
    panelFrame(state, nullptr);
}
BENCHMARK(BM_PanelFramePlain)->ArgName("density")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
