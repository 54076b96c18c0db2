// The tube window: dark glass box, warm glow, envelope, plates with glowing filaments, getter,
// highlight, base and pins.
#include "TubeWindow.h"

#include "DeviceLayer.h"
#include "Primitives.h"

#include <algorithm>
#include <cmath>

namespace zk::ui {

namespace {

double glowLevel(double glow) {
    return std::isfinite(glow) ? std::clamp(glow, 0.0, 1.0) : 0.0;
}

// Room for the window's drop shadow (1 down, blur 4) in a stored picture.
constexpr double kShadowRoom = 10;

void drawWindow(const Path& window) {
    shadowed(1, 4, 0.6,
             [&] { cg().fillLinear(window, Gradient(rgb(0x2A1406), rgb(0x120802)), -90); });
}

// The window and its blurred shadow, the bottom layer, are the same at every glow level.
void drawWindowCached(CGRect w, const Path& window, LayerCache<TubeLayerKey, 4>& cache) {
    const auto at = devicePlacement(w);
    if (!at) return drawWindow(window);
    const TubeLayerKey key{w.size.width, w.size.height, at->scale, at->fx, at->fy, 0};
    int margin = 0;
    const Bitmap* image = cache.find(key, margin);
    if (!image) {
        Bitmap fresh = renderLayer(w, kShadowRoom, *at, margin, [](CGRect origin) {
            drawWindow(Path::roundedRect(origin, 5, 5));
        });
        if (!fresh.valid()) return drawWindow(window);
        image = cache.store(key, std::move(fresh), margin);
    }
    drawLayer(*image, *at, margin);
}

// Every layer, the window reused from `windows` when given.
void drawLayers(CGRect w, double g, LayerCache<TubeLayerKey, 4>* windows) {
    Canvas& c = cg();
    const double x = w.origin.x, y = w.origin.y, wd = w.size.width, h = w.size.height;
    const double cx = x + wd / 2;
    const double gw = 0.62 * wd; // glass width

    const Path window = Path::roundedRect(w, 5, 5);
    if (windows)
        drawWindowCached(w, window, *windows);
    else
        drawWindow(window);

    c.save();
    c.clip(window);

    c.fillRadial(Path::rect(w),
                 Gradient{{rgb(0xFFB24A, 0.85 * g), 0.0},
                          {rgb(0xE0681A, 0.45 * g), 0.45},
                          {Color::black(0), 1.0}},
                 {0, 0.15});

    c.stroke(Path::roundedRect(CGRectMake(cx - gw / 2, y + 8, gw, h - 14), gw / 2, 8),
             rgb(0xFFE2B0, 0.35), {0.8});

    const double ph = 0.38 * h;
    const Color filament = rgb(0x7A2A08).blended(g, rgb(0xFFD08A));
    for (double px : {cx - 0.28 * gw, cx + 0.04 * gw}) {
        c.fill(Path::rect(CGRectMake(px, y + 26, 0.24 * gw, ph)), rgb(0x6B6E72, 0.9));
        const CGRect wire = CGRectMake(px + 0.12 * gw - 0.8, y + 29, 1.6, ph - 6);
        c.fill(Path::rect(wire), filament);
        c.fillRadial(Path::oval(CGRectInset(wire, -5, -2)),
                     Gradient(rgb(0xFFB04A, 0.55 * g), rgb(0xFFB04A, 0)), {0, 0});
    }

    line({cx - 0.3 * gw, y + 22}, {cx + 0.3 * gw, y + 22}, 0.8, rgb(0xC9CCD1, 0.6));

    c.fillLinear(Path::rect(CGRectMake(cx - gw / 2 + 2, y + 10, 4, h - 22)),
                 Gradient(Color::white(0.18), Color::white(0)), 0);

    c.fillLinear(Path::rect(CGRectMake(cx - 0.3 * wd, y + h - 13, 0.6 * wd, 5)),
                 Gradient(rgb(0x8E2A1E), rgb(0x4A120C)), 90);

    const Gradient pin{
        {rgb(0xF6DE8E), 0.0}, {rgb(0xD2A64A), 0.45}, {rgb(0x8A6420), 0.8}, {rgb(0xD2A64A), 1.0}};
    for (double px : {cx - 5.8, cx - 3.2, cx - 0.6, cx + 2.0, cx + 4.6})
        c.fillLinear(Path::rect(CGRectMake(px, y + h - 8, 1.2, 6)), pin, 0);

    c.restore();
    c.stroke(window, Color::black(0.7), {1});
}

// The tube is some twenty gradient fills and a blurred shadow, and its glow only changes while
// a knob moves. A picture of a steady glow level is rendered once at the device's resolution
// and composited after that; a level seen for the first time is drawn directly over the stored
// window, so dragging a knob costs no more than before.
bool drawCached(CGRect w, double g, TubeWindowCache& cache) {
    const auto at = devicePlacement(w);
    if (!at) return false;
    const TubeLayerKey key{w.size.width, w.size.height, at->scale, at->fx, at->fy, g};
    int margin = 0;
    const Bitmap* image = cache.lit.find(key, margin);
    const bool steady = cache.previous == key;
    cache.previous = key;
    if (!image) {
        if (!steady) return false;
        Bitmap fresh = renderLayer(w, kShadowRoom, *at, margin,
                                   [&](CGRect origin) { drawLayers(origin, g, nullptr); });
        if (!fresh.valid()) return false;
        image = cache.lit.store(key, std::move(fresh), margin);
    }
    drawLayer(*image, *at, margin);
    return true;
}

} // namespace

void drawTube(CGRect w, double glow) {
    drawLayers(w, glowLevel(glow), nullptr);
}

void drawTube(CGRect w, double glow, TubeWindowCache& cache) {
    const double g = glowLevel(glow);
    if (!drawCached(w, g, cache)) drawLayers(w, g, &cache.windows);
}

} // namespace zk::ui
