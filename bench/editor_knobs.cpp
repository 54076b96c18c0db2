// Per-frame cost of the panel's knobs, and of everything the panel redraws per frame: the four
// knobs, the VU meter and the tube window, at 1 and 2 pixels per point. The goal for a whole
// frame at 2 pixels per point is under 2 ms.
#include "Knob.h"
#include "TubeWindow.h"
#include "VUMeter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace zk::ui;

const CGSize kPanel{190, 690};
const CGRect kTubeWin = CGRectMake(16, 98, 26, 66);
const CGRect kVuWin = CGRectMake(48, 98, 126, 66);

struct PanelKnob {
    CGPoint centre;
    Labels labels;
};

const PanelKnob kKnobs[] = {
    {{95, 238}, {"0", "1", "2", "3", "4", "5", "6"}},
    {{95, 340}, {"0", "1", "2", "3", "4", "5", "6"}},
    {{95, 442}, {"0", "1", "2", "3", "4", "5"}},
    {{95, 544}, {"0", "2", "4", "6", "8"}},
};

void usePanelTheme() {
    Theme& t = theme();
    t.silk = 0x3A2A18;
    t.tick = 0x3A2A18;
    t.knobStyle = 5;
    t.minorTicks = 4;
    t.fontName = fontNameRef("AvenirNext-Medium");
    t.boldFontName = fontNameRef("AvenirNext-DemiBold");
}

void drawPanelKnob(const PanelKnob& k, float value) {
    drawKnob(k.centre, 29, value, &k.labels, 135, -1, 11, -1, -1, false);
}

void BM_Style5Knob(benchmark::State& state) {
    usePanelTheme();
    Bitmap surface(kPanel, static_cast<double>(state.range(0)));
    Canvas canvas(surface);
    CanvasScope scope(canvas);
    int64_t frame = 0;
    for (auto _ : state)
        drawPanelKnob(kKnobs[0], static_cast<float>(frame++ % 100) / 100);
}
BENCHMARK(BM_Style5Knob)->ArgName("density")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// What the panel redraws every frame above its cached static layer.
void BM_PanelFrame(benchmark::State& state) {
    usePanelTheme();
    Bitmap surface(kPanel, static_cast<double>(state.range(0)));
    Canvas canvas(surface);
    CanvasScope scope(canvas);
    const VUStyle style;
    int64_t frame = 0;
    for (auto _ : state) {
        const float v = static_cast<float>(frame % 100) / 100;
        drawTube(kTubeWin, 0.82);
        drawVU(kVuWin, -12.0f + static_cast<float>(frame % 15), style);
        for (const PanelKnob& k : kKnobs)
            drawPanelKnob(k, v);
        ++frame;
    }
}
BENCHMARK(BM_PanelFrame)->ArgName("density")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
