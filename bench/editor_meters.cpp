// Per-frame cost of the panel face's two instruments: the VU meter and the tube window, drawn
// where the panel puts them on a panel-sized surface, at 1 and 2 pixels per point, reusing
// pictures from caches as the panel does.
#include "Canvas.h"
#include "TolvaLitePanel.h"
#include "TubeWindow.h"
#include "VUMeter.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zk::ui;

const CGSize kPanel = kTolvaLiteSize;

// The needle moves a little every frame, as it does while audio plays.
float meterLevel(int64_t frame) {
    return -12.0f + static_cast<float>(frame % 15);
}

void BM_VUMeter(benchmark::State& state) {
    Bitmap surface(kPanel, static_cast<double>(state.range(0)));
    Canvas canvas(surface);
    CanvasScope scope(canvas);
    const VUStyle style = tolvaLiteVUStyle();
    VUDialCache dials;
    int64_t frame = 0;
    for (auto _ : state)
        drawVU(kVuWin, meterLevel(frame++), style, dials);
}
BENCHMARK(BM_VUMeter)->ArgName("density")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The glow holds still while no knob moves: the usual frame.
void BM_TubeWindow(benchmark::State& state) {
    Bitmap surface(kPanel, static_cast<double>(state.range(0)));
    Canvas canvas(surface);
    CanvasScope scope(canvas);
    TubeWindowCache cache;
    for (auto _ : state)
        drawTube(kTubeWin, 0.82, cache);
}
BENCHMARK(BM_TubeWindow)->ArgName("density")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A new glow level every frame, as while BASS or TUBE is dragged.
void BM_TubeWindowMovingGlow(benchmark::State& state) {
    Bitmap surface(kPanel, static_cast<double>(state.range(0)));
    Canvas canvas(surface);
    CanvasScope scope(canvas);
    TubeWindowCache cache;
    int64_t frame = 0;
    for (auto _ : state)
        drawTube(kTubeWin, 0.18 + 0.001 * static_cast<double>(frame++ % 800), cache);
}
BENCHMARK(BM_TubeWindowMovingGlow)
    ->ArgName("density")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

// Both instruments, as the face painter draws them every frame.
void BM_FaceInstruments(benchmark::State& state) {
    Bitmap surface(kPanel, static_cast<double>(state.range(0)));
    Canvas canvas(surface);
    CanvasScope scope(canvas);
    const VUStyle style;
    TubeWindowCache tube;
    VUDialCache dials;
    int64_t frame = 0;
    for (auto _ : state) {
        drawTube(kTubeWin, 0.82, tube);
        drawVU(kVuWin, meterLevel(frame++), style, dials);
    }
}
BENCHMARK(BM_FaceInstruments)->ArgName("density")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
