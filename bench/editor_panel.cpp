// The panel as the view draws and polls it: a whole frame (static layer blit, tube and meter,
// the four knobs, the grip) at scale 1 on a backing scale of 2, the goal being under 1 ms; and
// one poll of an idle instance (five parameter reads and the activity property).
#include "TolvaLitePanel.h"

#include <zkplatform/AudioUnitHost.h>

#include <benchmark/benchmark.h>

namespace {

using namespace zk::ui;

// The real instance when the bundle is built, else none (the panel then reads nothing).
struct Instance {
    ZKBundleRef bundle = nullptr;
    AudioComponentInstance unit = nullptr;
    Instance() {
#ifdef ZK_BUNDLE_DIR
        if (ZKBundleOpen(ZK_BUNDLE_DIR, &bundle) == noErr &&
            AudioComponentInstanceNew(bundle, &unit) != noErr)
            unit = nullptr;
#endif
    }
    ~Instance() {
        if (unit) AudioComponentInstanceDispose(unit);
        if (bundle) ZKBundleClose(bundle);
    }
};

void BM_PanelFrameWithStaticBlit(benchmark::State& state) {
    Instance instance;
    const Theme saved = theme();
    const auto pc = makeTolvaLitePanel(instance.unit);
    pc->scale = 1;
    pc->backingScale = static_cast<double>(state.range(0));
    pc->poll();
    Bitmap surface(pc->frameSize(), pc->backingScale);
    Canvas canvas(surface);
    CanvasScope scope(canvas);
    pc->draw(); // builds the static layer once, as the first frame in a window does
    int64_t frame = 0;
    for (auto _ : state) {
        // A playing panel: the knobs turn and the needle moves every frame.
        for (Control& c : pc->controls)
            c.value = c.maxValue * static_cast<float>(frame % 100) / 100;
        pc->watchedParams[0].last = -12.0f + static_cast<float>(frame % 15);
        pc->draw();
        ++frame;
    }
    theme() = saved;
    if (!instance.unit) state.SetLabel("no bundle");
}
BENCHMARK(BM_PanelFrameWithStaticBlit)
    ->ArgName("backing")
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void BM_PanelStaticLayer(benchmark::State& state) {
    const Theme saved = theme();
    const auto pc = makeTolvaLitePanel(nullptr);
    pc->backingScale = 2;
    for (auto _ : state)
        pc->renderStatic();
    theme() = saved;
}
BENCHMARK(BM_PanelStaticLayer)->Unit(benchmark::kMillisecond);

void BM_PanelPollIdle(benchmark::State& state) {
    Instance instance;
    if (!instance.unit) {
        state.SkipWithError("the TolvaLite bundle is not built");
        return;
    }
    const Theme saved = theme();
    const auto pc = makeTolvaLitePanel(instance.unit);
    pc->poll();
    int64_t redraws = 0;
    for (auto _ : state)
        redraws += pc->poll();
    state.counters["redraws"] = static_cast<double>(redraws);
    theme() = saved;
}
BENCHMARK(BM_PanelPollIdle)->Unit(benchmark::kMicrosecond);

} // namespace
