// Pictures rendered once at the device's resolution and composited pixel for pixel after that,
// for renderers whose costly layers repeat from frame to frame in the same place. Compositing a
// group of layers source-over gives the picture that drawing them one by one gives.
#pragma once

#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zk::ui {

// Where a rectangle lands on the current canvas' device: a whole pixel and the exact sub-pixel
// phase (glyphs snap to whole pixels, so a rounded phase could move a legend by a pixel).
struct DevicePlacement {
    double scale;  // device pixels per point
    double fx, fy; // sub-pixel phase of the rectangle's origin
    int ix, iy;    // whole device pixel of the origin
};

// The placement of r when a reused picture would match a fresh drawing: a uniform scale
// without rotation, no shadow set (each layer would cast its own), a sane size.
std::optional<DevicePlacement> devicePlacement(CGRect r);

// Renders `paint(rect)` into a new device-resolution bitmap for the rectangle r (moved to the
// origin) with `margin` points of room on every side; `marginPixels` receives that room in
// device pixels. An invalid bitmap when it cannot be made.
template <class F>
Bitmap renderLayer(CGRect r, double margin, const DevicePlacement& at, int& marginPixels,
                   F&& paint) {
    marginPixels = static_cast<int>(std::ceil(margin * at.scale));
    Bitmap image(static_cast<int>(std::ceil(r.size.width * at.scale)) + 2 * marginPixels + 1,
                 static_cast<int>(std::ceil(r.size.height * at.scale)) + 2 * marginPixels + 1, 1);
    if (!image.valid()) return image;
    Canvas c(image);
    c.translate(marginPixels + at.fx, marginPixels + at.fy);
    c.scale(at.scale, at.scale);
    CanvasScope scope(c);
    paint(CGRectMake(0, 0, r.size.width, r.size.height));
    return image;
}

// A few such pictures, least recently used dropped first: the one cache type of every renderer
// that reuses device-resolution layers. It is plain state of whoever draws: the panel keeps its
// caches (LayerCaches) and hands them to the renderers, which keep nothing of their own. Each
// picture is stored with the device pixels from its corner to its anchor pixel. Main thread only;
// not synchronised.
template <class Key, size_t Capacity> class LayerCache {
public:
    static_assert(Capacity > 0);

    // The picture stored for key, or null.
    const Bitmap* find(const Key& key, int& marginPixels) {
        ++clock_;
        for (Entry& e : entries_)
            if (e.key == key) {
                e.lastUse = clock_;
                marginPixels = e.margin;
                return &e.image;
            }
        return nullptr;
    }

    const Bitmap* store(const Key& key, Bitmap image, int marginPixels) {
        if (entries_.size() >= Capacity)
            entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](auto& a, auto& b) {
                return a.lastUse < b.lastUse;
            }));
        entries_.push_back({key, std::move(image), marginPixels, clock_});
        return &entries_.back().image;
    }

    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Key key;
        Bitmap image;
        int margin;
        uint64_t lastUse;
    };
    std::vector<Entry> entries_;
    uint64_t clock_ = 0;
};

// Composites a stored picture of r placed at `at`.
inline void drawLayer(const Bitmap& image, const DevicePlacement& at, int marginPixels) {
    canvas().drawBitmapAtDevicePixel(image, at.ix - marginPixels, at.iy - marginPixels);
}

} // namespace zk::ui
