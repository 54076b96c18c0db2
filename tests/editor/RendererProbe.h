// Draws a renderer into an offscreen bitmap and reads pixels back in panel points, for the
// control renderer tests. Keeps the theme and the global settings as it found them.
#pragma once

#include "Canvas.h"
#include "Primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zk::ui::test {

// A transparent bitmap of `size` points at `density` pixels per point, current while drawing.
struct Probe {
    Bitmap bitmap;

    Probe(CGSize size, double density) : bitmap(size, density) {}

    template <class F> Probe& draw(F&& painter) {
        Canvas c(bitmap);
        CanvasScope scope(c);
        painter();
        return *this;
    }

    double density() const { return bitmap.density(); }
    // The pixel that contains the point p (in points).
    Color at(CGPoint p) const {
        return bitmap.pixel(static_cast<int>(std::floor(p.x * density())),
                            static_cast<int>(std::floor(p.y * density())));
    }

    // Bounding box in points of the pixels inside `area` that satisfy `inked`; zero-sized
    // when there are none.
    CGRect box(CGRect area, const std::function<bool(Color)>& inked) const {
        const double d = density();
        const int x0 = std::max(0, static_cast<int>(area.origin.x * d));
        const int y0 = std::max(0, static_cast<int>(area.origin.y * d));
        const int x1 = std::min(bitmap.pixelWidth(), static_cast<int>(CGRectGetMaxX(area) * d));
        const int y1 = std::min(bitmap.pixelHeight(), static_cast<int>(CGRectGetMaxY(area) * d));
        int minX = x1, minY = y1, maxX = -1, maxY = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (inked(bitmap.pixel(x, y))) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        if (maxX < 0) return CGRectMake(0, 0, 0, 0);
        return CGRectMake(minX / d, minY / d, (maxX - minX + 1) / d, (maxY - minY + 1) / d);
    }
    // The box of the pixels whose alpha exceeds `minAlpha` (ink on a transparent ground).
    CGRect inkBox(CGRect area, double minAlpha = 0.25) const {
        return box(area, [=](Color c) { return c.a > minAlpha; });
    }

    // The largest alpha inside `area`.
    double maxAlpha(CGRect area) const {
        double best = 0;
        forEach(area, [&](Color c) { best = std::max(best, c.a); });
        return best;
    }

    // Whether every pixel inside `area` is fully transparent.
    bool blank(CGRect area) const { return maxAlpha(area) == 0; }

    void forEach(CGRect area, const std::function<void(Color)>& f) const {
        const double d = density();
        const int x1 = std::min(bitmap.pixelWidth(), static_cast<int>(CGRectGetMaxX(area) * d));
        const int y1 = std::min(bitmap.pixelHeight(), static_cast<int>(CGRectGetMaxY(area) * d));
        for (int y = std::max(0, static_cast<int>(area.origin.y * d)); y < y1; ++y)
            for (int x = std::max(0, static_cast<int>(area.origin.x * d)); x < x1; ++x)
                f(bitmap.pixel(x, y));
    }
};

inline double luminance(Color c) {
    return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) * c.a;
}

// Colour channels within `tol` (in 1/255 steps) of `want`, ignoring alpha.
inline ::testing::AssertionResult sameColor(Color got, Color want, double tol = 3) {
    const double e =
        std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)}) *
        255;
    if (e <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r * 255 << ", " << got.g * 255 << ", " << got.b * 255 << ", a "
           << got.a << ") want (" << want.r * 255 << ", " << want.g * 255 << ", " << want.b * 255
           << "), off by " << e;
}

// The largest difference between two pictures of one size, in 1/255 steps of premultiplied
// colour or alpha.
inline int worstDifference(const Bitmap& a, const Bitmap& b) {
    int worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const Color p = a.pixel(x, y), q = b.pixel(x, y);
            const double d =
                std::max({std::abs(p.r * p.a - q.r * q.a), std::abs(p.g * p.a - q.g * q.a),
                          std::abs(p.b * p.a - q.b * q.a), std::abs(p.a - q.a)});
            worst = std::max(worst, static_cast<int>(std::lround(d * 255)));
        }
    return worst;
}

// `top` at its alpha composited over an opaque `bottom`.
inline Color over(Color top, Color bottom) {
    const double a = top.a;
    return {top.r * a + bottom.r * (1 - a), top.g * a + bottom.g * (1 - a),
            top.b * a + bottom.b * (1 - a), 1};
}

// Saves the theme and the global settings a renderer test may change, and puts them back.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = theme(); }
    void TearDown() override {
        theme() = saved_;
        buttonImageHook() = nullptr;
        knobImageHook() = nullptr;
        ledBorderColor() = -1;
    }

private:
    Theme saved_;
};

} // namespace zk::ui::test
