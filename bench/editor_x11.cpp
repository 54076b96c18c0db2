// The editor on screen, measured on a real X display (run under Xvfb: xvfb-run -a, or with
// DISPLAY set; skipped without one):
//  - a redraw while the meter moves: the whole panel drawn through the controller off-screen
//    and copied to the window, waiting until the server has it, at backing 1 and 2;
//  - an idle editor over 5 s (the bundle's view on an instance that renders nothing): how many
//    times it draws after its first picture.
#include "X11PanelView.h"

#include <zkplatform/AudioUnitHost.h>
#include <zkplatform/AudioUnitView.h>
#include <zkplatform/RunLoop.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <X11/Xlib.h>

namespace {

bool haveDisplay(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        // A server resets when its last client leaves (Xvfb does unless told -noreset) and
        // refuses connections meanwhile; one connection held for the whole run avoids that.
        static Display* keeper = XOpenDisplay(nullptr);
        if (keeper != nullptr) return true;
    }
    state.SkipWithError("no X display: run under xvfb-run -a");
    return false;
}

void BM_ViewRedrawMovingMeter(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    setenv("ZK_BACKING_SCALE", std::to_string(state.range(0)).c_str(), 1);
    zk::x11::X11PanelView view(nullptr);
    if (const OSStatus shown = view.attach(kZKViewTopLevel); shown != noErr) {
        state.SkipWithError(
            ("the view could not be shown: error " + std::to_string(shown)).c_str());
        return;
    }
    ZKRunLoopRun(0.2); // mapped, first picture, static layer cached
    view.displayNow();
    float level = -20;
    for (auto _ : state) {
        level = level >= 2 ? -20 : level + 0.7f; // the needle moves every frame
        view.controller().watchedParams[0].last = level;
        view.displayNow();
    }
    view.detach();
}
BENCHMARK(BM_ViewRedrawMovingMeter)
    ->ArgName("backing")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_ViewIdleFiveSeconds(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    setenv("ZK_BACKING_SCALE", "1", 1);
    ZKBundleRef bundle = nullptr;
    AudioComponentInstance unit = nullptr;
    if (ZKBundleOpen(ZK_BUNDLE_DIR, &bundle) != noErr ||
        AudioComponentInstanceNew(bundle, &unit) != noErr) {
        state.SkipWithError("cannot open the bundle");
        return;
    }
    ZKAudioUnitEditor editor{};
    if (ZKAudioUnitEditorOpen(unit, kZKViewTopLevel, nullptr, &editor) != noErr) {
        state.SkipWithError(ZKAudioUnitEditorLastError());
    } else {
        ZKRunLoopRun(1.0); // first picture; the lamp goes out 0.6 s after the last block
        UInt64 draws = 0;
        for (auto _ : state) {
            const UInt64 before = editor.factory->drawCount(editor.view);
            ZKRunLoopRun(5.0);
            draws += editor.factory->drawCount(editor.view) - before;
        }
        state.counters["draws_in_5s"] = static_cast<double>(draws);
        ZKAudioUnitEditorClose(&editor);
    }
    AudioComponentInstanceDispose(unit);
    ZKBundleClose(bundle);
}
BENCHMARK(BM_ViewIdleFiveSeconds)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
