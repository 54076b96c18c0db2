// The panel's draw: the cached static layer, the face, the controls (with their theme overrides
// and lock shades), the overlay and the grip, in that order.
#include "PanelController.h"

#include "Primitives.h"

#include <cairo.h>
#include <cmath>
#include <cstdint>

namespace zk::ui {
namespace {

bool nearlyWhole(double x) {
    return std::fabs(x - std::round(x)) < 1e-6;
}

// Whether every pixel of the image is fully opaque.
bool opaque(const Bitmap& image) {
    cairo_surface_t* s = image.surface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.pixelHeight(); ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < image.pixelWidth(); ++x)
            if ((row[x] >> 24) != 0xFF) return false;
    }
    return true;
}

// Composites an opaque image at a device pixel by copying it: the same pixels source-over
// compositing gives, at a fraction of the cost (a filled whole-pixel box is a straight copy).
void copyAtDevicePixel(Canvas& c, const Bitmap& image, int x, int y) {
    cairo_t* cr = c.cairo();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image.surface(), x, y);
    cairo_rectangle(cr, x, y, image.pixelWidth(), image.pixelHeight());
    cairo_fill(cr);
    cairo_restore(cr);
}

// Draws the cached layer over the panel rectangle: pixel for pixel where the current transform
// maps the rectangle onto whole device pixels at the layer's own density (the view's case),
// otherwise scaled into the rectangle.
void blitStatic(const Bitmap& image, bool isOpaque, CGRect panel) {
    Canvas& c = canvas();
    const Canvas::Matrix m = c.transform();
    const CGPoint origin = c.toDevice(panel.origin);
    const double k = image.density();
    if (m.yx == 0 && m.xy == 0 && std::fabs(m.xx - k) < 1e-9 * k &&
        std::fabs(m.yy - k) < 1e-9 * k && nearlyWhole(origin.x) && nearlyWhole(origin.y) &&
        std::fabs(origin.x) < 1e9 && std::fabs(origin.y) < 1e9) {
        const int x = static_cast<int>(std::lround(origin.x));
        const int y = static_cast<int>(std::lround(origin.y));
        if (isOpaque && !c.shadow().active())
            copyAtDevicePixel(c, image, x, y);
        else
            c.drawBitmapAtDevicePixel(image, x, y);
        return;
    }
    c.drawBitmap(image, panel);
}

} // namespace

void PanelController::renderStatic() {
    if (!paintStatic) return;
    const double k = scale * backingScale;
    const double height = fullHeight();
    const double w = std::ceil(size.width * k), h = std::ceil(height * k);
    // A layer the surface cannot hold (or a nonsensical scale) leaves the cache empty; the
    // draw then paints the static layer directly.
    Bitmap image;
    if (w >= 1 && h >= 1 && w <= 32767 && h <= 32767)
        image = Bitmap(static_cast<int>(w), static_cast<int>(h), k);
    if (image.valid()) {
        // The bitmap's canvas is panel points with the origin at the top-left, y down.
        Canvas layer(image);
        CanvasScope scope(layer);
        paintStatic(*this);
    }
    staticOpaque_ = image.valid() && opaque(image);
    staticImage = std::move(image);
    staticScale = scale;
    staticBacking = backingScale;
    staticDrawerOpen = drawerOpen;
}

void PanelController::draw() {
    Canvas& c = canvas();
    c.save();
    c.scale(scale, scale);
    if (headerHeight > 0) c.translate(0, headerHeight);

    if (paintStatic) {
        if (!staticImage.valid() || staticScale != scale || staticBacking != backingScale ||
            staticDrawerOpen != drawerOpen)
            renderStatic();
        if (staticImage.valid())
            blitStatic(staticImage, staticOpaque_, CGRectMake(0, 0, size.width, fullHeight()));
        else
            paintStatic(*this);
    }

    if (paintFace) paintFace(*this);

    for (const Control& control : controls) {
        if (!shown(control)) continue;
        if (control.accentColor >= 0 || control.knobStyle >= 0) {
            const Theme saved = theme();
            if (control.accentColor >= 0) {
                theme().accent = control.accentColor;
                theme().tick = control.accentColor;
                theme().silk = control.accentColor;
            }
            if (control.knobStyle >= 0) theme().knobStyle = control.knobStyle;
            drawControl(control);
            theme() = saved;
        } else {
            drawControl(control);
        }
        if (control.lockParam >= 0 && locked(control)) drawLockShade(control);
    }

    if (paintOverlay) paintOverlay(*this);
    drawGrip();
    c.restore();
}

} // namespace zk::ui
