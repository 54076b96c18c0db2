// The panel's draw: the cached static layer, the face, the controls (with their theme overrides
// and lock shades), the overlay and the grip, in that order.
#include "PanelController.h"

#include "Primitives.h"

#include <cmath>

namespace zk::ui {
namespace {

bool nearlyWhole(double x) {
    return std::fabs(x - std::round(x)) < 1e-6;
}

// Draws the cached layer over the panel rectangle: pixel for pixel where the current transform
// maps the rectangle onto whole device pixels at the layer's own density (the view's case),
// otherwise scaled into the rectangle.
void blitStatic(const Bitmap& image, CGRect panel) {
    Canvas& c = canvas();
    const Canvas::Matrix m = c.transform();
    const CGPoint origin = c.toDevice(panel.origin);
    const double k = image.density();
    if (m.yx == 0 && m.xy == 0 && std::fabs(m.xx - k) < 1e-9 * k &&
        std::fabs(m.yy - k) < 1e-9 * k && nearlyWhole(origin.x) && nearlyWhole(origin.y) &&
        std::fabs(origin.x) < 1e9 && std::fabs(origin.y) < 1e9) {
        c.drawBitmapAtDevicePixel(image, static_cast<int>(std::lround(origin.x)),
                                  static_cast<int>(std::lround(origin.y)));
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
            blitStatic(staticImage, CGRectMake(0, 0, size.width, fullHeight()));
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
