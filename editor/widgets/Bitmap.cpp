/*
 * Owns one Cairo ARGB32 surface together with its pixel size and its density in pixels per point.
 * Construction that fails leaves the object empty instead of throwing, and the pixel, PNG and
 * clearing methods check for that first. Ownership moves with the object, so each surface is
 * destroyed once.
 */
#include "Canvas.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace zk::ui {

// Rounds part pixels up; the 1e-9 absorbs floating-point noise, so 200.0000000001 still gives 200
// pixels, not 201.
Bitmap::Bitmap(CGSize points, double density)
    : Bitmap(static_cast<int>(std::ceil(points.width * density - 1e-9)),
             static_cast<int>(std::ceil(points.height * density - 1e-9)), density) {}

Bitmap::Bitmap(int pixelWidth, int pixelHeight, double density) {
    // Written as a negation so that a NaN density is rejected too.
    if (pixelWidth <= 0 || pixelHeight <= 0 || !(density > 0)) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    surface_ = s;
    width_ = pixelWidth;
    height_ = pixelHeight;
    density_ = density;
}

Bitmap::~Bitmap() {
    if (surface_) cairo_surface_destroy(surface_);
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)), density_(std::exchange(other.density_, 1)) {}

// Without the self-check, a self-move would destroy the surface it is about to keep.
Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        density_ = std::exchange(other.density_, 1);
    }
    return *this;
}

Color Bitmap::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    uint32_t v = 0;
    std::memcpy(&v, data + static_cast<ptrdiff_t>(y) * stride + x * 4, 4);
    const double a = ((v >> 24) & 255) / 255.0;
    // Zero alpha holds no recoverable colour and would divide by zero below. Otherwise stored red
    // 64 with alpha 128 reads back as 0.5.
    if (a <= 0) return {0, 0, 0, 0};
    // Stored premultiplied; report straight colour.
    return {((v >> 16) & 255) / 255.0 / a, ((v >> 8) & 255) / 255.0 / a, (v & 255) / 255.0 / a, a};
}

bool Bitmap::writePng(const std::string& path) const {
    if (!surface_) return false;
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void Bitmap::clear() {
    if (!surface_) return;
    cairo_t* cr = cairo_create(surface_);
    // Painting transparent with the default operator would leave the old pixels unchanged.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
}

} // namespace zk::ui
