// A bitmap with a canvas made current, and pixel probes for renderer tests.
#pragma once

#include "Canvas.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zk::ui::test {

// Restores the process-wide theme and hooks after a test changes them.
struct ThemeGuard {
    Theme saved = theme();
    ~ThemeGuard() {
        theme() = saved;
        knobImageHook() = nullptr;
        buttonImageHook() = nullptr;
    }
};

struct DrawProbe {
    Bitmap bitmap;
    Canvas canvas;
    CanvasScope scope;

    explicit DrawProbe(CGSize points, double density = 1)
        : bitmap(points, density), canvas(bitmap), scope(canvas) {}

    // Pixel at a point in user space (points).
    Color at(double x, double y) const {
        return bitmap.pixel(static_cast<int>(std::floor(x * bitmap.density())),
                            static_cast<int>(std::floor(y * bitmap.density())));
    }
    double alphaAt(double x, double y) const { return at(x, y).a; }
    // Pixel at distance d on dial angle `deg` (from twelve o'clock, clockwise) around c.
    Color onDial(CGPoint c, double d, double deg) const {
        const double t = deg * 3.14159265358979323846 / 180;
        return at(c.x + d * std::sin(t), c.y - d * std::cos(t));
    }
    bool sameAs(const DrawProbe& o) const {
        if (bitmap.pixelWidth() != o.bitmap.pixelWidth()) return false;
        for (int y = 0; y < bitmap.pixelHeight(); ++y)
            for (int x = 0; x < bitmap.pixelWidth(); ++x) {
                const Color a = bitmap.pixel(x, y), b = o.bitmap.pixel(x, y);
                if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) return false;
            }
        return true;
    }
    double lumaAt(double x, double y) const {
        const Color c = at(x, y);
        return (c.r + c.g + c.b) / 3 * c.a;
    }

    // Bounding box (in pixels) of the pixels whose alpha exceeds `threshold`.
    struct Box {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        bool empty() const { return x1 < x0; }
        double midX() const { return (x0 + x1 + 1) / 2.0; }
        double midY() const { return (y0 + y1 + 1) / 2.0; }
    };
    Box inked(double threshold = 0.1) const {
        Box b;
        for (int y = 0; y < bitmap.pixelHeight(); ++y)
            for (int x = 0; x < bitmap.pixelWidth(); ++x)
                if (bitmap.pixel(x, y).a > threshold) {
                    b.x0 = std::min(b.x0, x);
                    b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x);
                    b.y1 = std::max(b.y1, y);
                }
        return b;
    }
};

} // namespace zk::ui::test
