#include "Canvas.h"

#include "FontFace.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace zk::ui {

Color Color::blended(double f, Color other) const {
    return {r * (1 - f) + other.r * f, g * (1 - f) + other.g * f, b * (1 - f) + other.b * f, a};
}

Gradient::Gradient(std::initializer_list<Stop> stops) {
    for (const Stop& s : stops) {
        if (count_ == kMaxStops) break;
        stops_[static_cast<size_t>(count_++)] = s;
    }
}

// What a drawing operation paints with.
struct Canvas::Source {
    enum Kind { Solid, Linear, Radial } kind = Solid;
    Color color;
    const Gradient* gradient = nullptr;
    double angleDeg = 0;
    CGPoint relativeCenter{0, 0};
    CGRect box{}; // the path's bounding box, for gradients

    // A pattern in the current user space of `cr`.
    cairo_pattern_t* pattern() const {
        if (kind == Solid) return cairo_pattern_create_rgba(color.r, color.g, color.b, color.a);
        cairo_pattern_t* p = nullptr;
        const double w = box.size.width, h = box.size.height;
        const double mx = box.origin.x + w / 2, my = box.origin.y + h / 2;
        if (kind == Linear) {
            const double t = angleDeg * M_PI / 180.0;
            const double dx = std::cos(t), dy = std::sin(t);
            // The gradient line spans the box's projection on the direction.
            const double half = std::abs(w / 2 * dx) + std::abs(h / 2 * dy);
            p = cairo_pattern_create_linear(mx - dx * half, my - dy * half, mx + dx * half,
                                            my + dy * half);
        } else {
            const double px = mx + relativeCenter.x * w / 2, py = my + relativeCenter.y * h / 2;
            double far = 0;
            for (double cx : {box.origin.x, box.origin.x + w})
                for (double cy : {box.origin.y, box.origin.y + h})
                    far = std::max(far, std::hypot(cx - px, cy - py));
            p = cairo_pattern_create_radial(px, py, 0, px, py, std::max(far, 1e-6));
        }
        for (int i = 0; i < gradient->count(); ++i) {
            const auto& s = (*gradient)[i];
            cairo_pattern_add_color_stop_rgba(p, s.location, s.color.r, s.color.g, s.color.b,
                                              s.color.a);
        }
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        return p;
    }
};

// One drawing operation's coverage, replayable into any Cairo context.
struct Canvas::Shape {
    enum Kind { Fill, Stroke, Glyphs, Image } kind = Fill;
    const Path* path = nullptr;
    StrokeStyle stroke;
    const std::vector<cairo_glyph_t>* glyphs = nullptr;
    const Font* font = nullptr;
    const Bitmap* bitmap = nullptr;
    CGRect dst{};
    double opacity = 1;

    void setGeometry(cairo_t* cr) const {
        cairo_new_path(cr);
        if (kind == Fill || kind == Stroke) {
            path->appendTo(cr);
            cairo_set_fill_rule(cr, path->evenOdd() ? CAIRO_FILL_RULE_EVEN_ODD
                                                    : CAIRO_FILL_RULE_WINDING);
            cairo_set_line_width(cr, stroke.width);
            cairo_set_line_cap(cr, stroke.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                   : stroke.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                   : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, stroke.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                    : stroke.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                     : CAIRO_LINE_JOIN_MITER);
        } else if (kind == Glyphs) {
            cairo_set_font_face(cr, font->face()->cairo);
            cairo_set_font_size(cr, font->size());
            static cairo_font_options_t* options = [] {
                cairo_font_options_t* o = cairo_font_options_create();
                cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
                cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
                cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
                return o;
            }();
            cairo_set_font_options(cr, options);
        }
    }

    // User-space extents of what the operation covers.
    void extents(cairo_t* cr, double& x0, double& y0, double& x1, double& y1) const {
        switch (kind) {
        case Fill:
            setGeometry(cr);
            cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
            break;
        case Stroke:
            setGeometry(cr);
            cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
            break;
        case Glyphs: {
            setGeometry(cr);
            cairo_text_extents_t te{};
            cairo_glyph_extents(cr, glyphs->data(), static_cast<int>(glyphs->size()), &te);
            const cairo_glyph_t& g0 = glyphs->front();
            x0 = g0.x + te.x_bearing;
            y0 = g0.y + te.y_bearing;
            x1 = x0 + te.width;
            y1 = y0 + te.height;
            break;
        }
        case Image:
            x0 = dst.origin.x;
            y0 = dst.origin.y;
            x1 = x0 + dst.size.width;
            y1 = y0 + dst.size.height;
            break;
        }
        cairo_new_path(cr);
    }

    // Draws the operation with the given pattern (ignored for images).
    void draw(cairo_t* cr, cairo_pattern_t* pattern) const {
        if (kind == Image) {
            cairo_save(cr);
            cairo_translate(cr, dst.origin.x, dst.origin.y);
            cairo_scale(cr, dst.size.width / bitmap->pixelWidth(),
                        dst.size.height / bitmap->pixelHeight());
            cairo_set_source_surface(cr, bitmap->surface(), 0, 0);
            cairo_rectangle(cr, 0, 0, bitmap->pixelWidth(), bitmap->pixelHeight());
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, opacity);
            cairo_restore(cr);
            return;
        }
        setGeometry(cr);
        cairo_set_source(cr, pattern);
        if (kind == Fill)
            cairo_fill(cr);
        else if (kind == Stroke)
            cairo_stroke(cr);
        else {
            // As outlines: the glyph renderer puts every glyph on a whole device pixel, which
            // at small sizes spaces letters unevenly ("TU BE"); outlines keep the positions the
            // advances give, at every scale.
            cairo_glyph_path(cr, glyphs->data(), static_cast<int>(glyphs->size()));
            cairo_fill(cr);
        }
    }
};

namespace {

thread_local Canvas* gCurrent = nullptr;

// Length scale of the transform (device units per user unit).
double ctmScale(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
}

// Box blur of half-width k (window 2k + 1, zeros outside), from src into dst, along rows.
// Division by the window is a 16-bit fixed-point multiply.
void boxRows(const uint8_t* src, uint8_t* dst, int w, int h, ptrdiff_t stride, int k) {
    const uint32_t inv = (65536u + static_cast<uint32_t>(k)) / static_cast<uint32_t>(2 * k + 1);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + y * stride;
        uint8_t* d = dst + y * stride;
        uint32_t sum = 0;
        for (int i = 0; i <= k && i < w; ++i)
            sum += s[i];
        for (int x = 0; x < w; ++x) {
            d[x] = static_cast<uint8_t>(std::min<uint32_t>((sum * inv + 32768u) >> 16, 255u));
            if (x + k + 1 < w) sum += s[x + k + 1];
            if (x - k >= 0) sum -= s[x - k];
        }
    }
}

// The same along columns, with one running sum per column so rows are read in order.
void boxColumns(const uint8_t* src, uint8_t* dst, int w, int h, ptrdiff_t stride, int k,
                std::vector<uint32_t>& sums) {
    const uint32_t inv = (65536u + static_cast<uint32_t>(k)) / static_cast<uint32_t>(2 * k + 1);
    sums.assign(static_cast<size_t>(w), 0);
    uint32_t* sm = sums.data();
    for (int i = 0; i <= k && i < h; ++i) {
        const uint8_t* s = src + i * stride;
        for (int x = 0; x < w; ++x)
            sm[x] += s[x];
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* d = dst + y * stride;
        for (int x = 0; x < w; ++x)
            d[x] = static_cast<uint8_t>(std::min<uint32_t>((sm[x] * inv + 32768u) >> 16, 255u));
        if (y + k + 1 < h) {
            const uint8_t* s = src + (y + k + 1) * stride;
            for (int x = 0; x < w; ++x)
                sm[x] += s[x];
        }
        if (y - k >= 0) {
            const uint8_t* s = src + (y - k) * stride;
            for (int x = 0; x < w; ++x)
                sm[x] -= s[x];
        }
    }
}

// Bilinear enlargement of an A8 image by an integer factor (pixel centres aligned).
cairo_surface_t* upsample(const uint8_t* src, int w, int h, int stride, int factor) {
    const int W = w * factor, H = h * factor;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    uint8_t* dst = cairo_image_surface_get_data(out);
    const int dstStride = cairo_image_surface_get_stride(out);
    struct Tap {
        int i0, i1;
        uint32_t w1; // weight of i1 in 1/256
    };
    auto taps = [factor](int n, int count) {
        std::vector<Tap> t(static_cast<size_t>(n));
        for (int X = 0; X < n; ++X) {
            const double pos = (X + 0.5) / factor - 0.5;
            const int i0 = static_cast<int>(std::floor(pos));
            const double f = pos - i0;
            t[static_cast<size_t>(X)] = {std::clamp(i0, 0, count - 1),
                                         std::clamp(i0 + 1, 0, count - 1),
                                         static_cast<uint32_t>(std::lround(f * 256))};
        }
        return t;
    };
    const std::vector<Tap> tx = taps(W, w), ty = taps(H, h);
    for (int Y = 0; Y < H; ++Y) {
        const Tap& vy = ty[static_cast<size_t>(Y)];
        const uint8_t* r0 = src + vy.i0 * stride;
        const uint8_t* r1 = src + vy.i1 * stride;
        uint8_t* d = dst + Y * dstStride;
        for (int X = 0; X < W; ++X) {
            const Tap& vx = tx[static_cast<size_t>(X)];
            const uint32_t top = r0[vx.i0] * (256 - vx.w1) + r0[vx.i1] * vx.w1;
            const uint32_t bottom = r1[vx.i0] * (256 - vx.w1) + r1[vx.i1] * vx.w1;
            d[X] = static_cast<uint8_t>((top * (256 - vy.w1) + bottom * vy.w1 + 32768u) >> 16);
        }
    }
    cairo_surface_mark_dirty(out);
    return out;
}

} // namespace

Canvas::Canvas(cairo_t* cr) : cr_(cairo_reference(cr)) {}

Canvas::Canvas(Bitmap& target) {
    if (target.valid()) {
        cr_ = cairo_create(target.surface());
        cairo_scale(cr_, target.density(), target.density());
    } else {
        // Draws nowhere, but safely.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cr_ = cairo_create(s);
        cairo_surface_destroy(s);
    }
}

Canvas::~Canvas() {
    if (gCurrent == this) gCurrent = nullptr;
    cairo_destroy(cr_);
}

void Canvas::save() {
    cairo_save(cr_);
    stack_.push_back(shadow_);
    stackDevice_.push_back(device_);
}

void Canvas::restore() {
    if (stack_.empty()) return; // unbalanced restore: ignore rather than corrupt the state
    cairo_restore(cr_);
    shadow_ = stack_.back();
    device_ = stackDevice_.back();
    stack_.pop_back();
    stackDevice_.pop_back();
}

namespace {
bool isFinite(double v) {
    return std::isfinite(v);
}
bool isFinite(CGPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
bool isFinite(CGRect r) {
    return isFinite(r.origin) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}
} // namespace

void Canvas::translate(double dx, double dy) {
    if (isFinite(dx) && isFinite(dy)) cairo_translate(cr_, dx, dy);
}

void Canvas::scale(double sx, double sy) {
    if (isFinite(sx) && isFinite(sy) && sx != 0 && sy != 0) {
        cairo_scale(cr_, sx, sy);
        return;
    }
    // A collapsed space shows nothing; a singular transform would break the context instead.
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
}

void Canvas::rotate(double radians) {
    if (isFinite(radians)) cairo_rotate(cr_, radians);
}

Canvas::Matrix Canvas::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

CGPoint Canvas::toDevice(CGPoint user) const {
    cairo_user_to_device(cr_, &user.x, &user.y);
    return user;
}

void Canvas::clip(const Path& p) {
    cairo_new_path(cr_);
    if (!p.finite()) {
        cairo_rectangle(cr_, 0, 0, 0, 0); // an unusable outline lets nothing through
        cairo_clip(cr_);
        return;
    }
    p.appendTo(cr_);
    cairo_set_fill_rule(cr_, p.evenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

CGRect Canvas::clipBounds() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

void Canvas::setShadow(CGPoint offset, double blur, Color color) {
    if (!isFinite(offset) || !isFinite(blur) || !isFinite(color.a)) {
        offset = {0, 0};
        blur = 0;
        color = Color::black(0);
    }
    shadow_ = {offset, blur, color};
    // Shadow lengths follow the transform's scale, so a shadow looks the same at every UI
    // scale and pixel density; its direction stays that of the device (down is down).
    const double k = ctmScale(cr_);
    device_ = {{offset.x * k, offset.y * k}, std::max(blur, 0.0) * k, color};
}

void Canvas::fill(const Path& p, Color c) {
    Shape s;
    s.path = &p;
    Source src;
    src.color = c;
    paint(s, src);
}

void Canvas::stroke(const Path& p, Color c, const StrokeStyle& st) {
    Shape s;
    s.kind = Shape::Stroke;
    s.path = &p;
    s.stroke = st;
    Source src;
    src.color = c;
    paint(s, src);
}

void Canvas::fillLinear(const Path& p, const Gradient& g, double angleDeg) {
    Shape s;
    s.path = &p;
    Source src;
    src.kind = Source::Linear;
    src.gradient = &g;
    src.angleDeg = angleDeg;
    src.box = p.bounds();
    paint(s, src);
}

void Canvas::strokeLinear(const Path& p, const Gradient& g, double angleDeg,
                          const StrokeStyle& st) {
    Shape s;
    s.kind = Shape::Stroke;
    s.path = &p;
    s.stroke = st;
    Source src;
    src.kind = Source::Linear;
    src.gradient = &g;
    src.angleDeg = angleDeg;
    src.box = p.bounds();
    paint(s, src);
}

void Canvas::fillRadial(const Path& p, const Gradient& g, CGPoint relativeCenter) {
    Shape s;
    s.path = &p;
    Source src;
    src.kind = Source::Radial;
    src.gradient = &g;
    src.relativeCenter = relativeCenter;
    src.box = p.bounds();
    paint(s, src);
}

void Canvas::drawText(std::string_view utf8, CGPoint origin, const Font& font, Color c,
                      double kern) {
    if (utf8.empty() || !font.valid() || !isFinite(origin) || !isFinite(kern) ||
        !(font.size() > 0 && font.size() < 1e6))
        return;
    thread_local std::vector<uint32_t> cps;
    thread_local std::vector<cairo_glyph_t> glyphs;
    decodeUtf8(utf8, cps);
    glyphs.clear();
    const Font::Face& face = *font.face();
    const double unit = font.size() / face.unitsPerEm;
    double x = origin.x;
    for (uint32_t cp : cps) {
        const uint32_t gi = face.glyph(cp);
        glyphs.push_back({gi, x, origin.y});
        x += face.advance(gi) * unit + kern;
    }
    Shape s;
    s.kind = Shape::Glyphs;
    s.glyphs = &glyphs;
    s.font = &font;
    Source src;
    src.color = c;
    paint(s, src);
}

void Canvas::drawBitmap(const Bitmap& b, CGRect dst, double opacity) {
    if (!b.valid() || !isFinite(dst) || !isFinite(opacity) || dst.size.width <= 0 ||
        dst.size.height <= 0)
        return;
    Shape s;
    s.kind = Shape::Image;
    s.bitmap = &b;
    s.dst = dst;
    s.opacity = opacity;
    paint(s, Source{});
}

void Canvas::drawBitmapAtDevicePixel(const Bitmap& b, int x, int y) {
    if (!b.valid()) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, b.surface(), x, y);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void Canvas::paint(const Shape& shape, const Source& source) {
    // Bad numbers draw nothing rather than leave the context in an error state.
    if (shape.path && !shape.path->finite()) return;
    if (shape.kind == Shape::Stroke && !(shape.stroke.width >= 0 && shape.stroke.width < 1e6))
        return;
    cairo_pattern_t* pat = nullptr;
    if (shape.kind != Shape::Image) {
        if (source.kind != Source::Solid &&
            !(isFinite(source.angleDeg) && isFinite(source.relativeCenter)))
            return;
        pat = source.pattern();
        if (cairo_pattern_status(pat) != CAIRO_STATUS_SUCCESS) {
            cairo_pattern_destroy(pat);
            return;
        }
    }
    if (device_.active()) castShadow(shape, source);
    shape.draw(cr_, pat);
    if (pat) cairo_pattern_destroy(pat);
    cairo_new_path(cr_);
}

void Canvas::castShadow(const Shape& shape, const Source& source) {
    // Coverage of the operation in device pixels.
    double ux0, uy0, ux1, uy1;
    shape.extents(cr_, ux0, uy0, ux1, uy1);
    if (!(ux1 > ux0) || !(uy1 > uy0)) return;
    double dx0 = INFINITY, dy0 = INFINITY, dx1 = -INFINITY, dy1 = -INFINITY;
    for (double x : {ux0, ux1})
        for (double y : {uy0, uy1}) {
            double px = x, py = y;
            cairo_user_to_device(cr_, &px, &py);
            dx0 = std::min(dx0, px);
            dy0 = std::min(dy0, py);
            dx1 = std::max(dx1, px);
            dy1 = std::max(dy1, py);
        }

    // A Gaussian of sigma = blur / 2, approximated by three box passes of width 2k + 1.
    const double sigma = device_.blur / 2;
    // Wide blurs are computed at a lower resolution (the result is smooth anyway) and scaled
    // back up with bilinear filtering when composited.
    const int down = sigma > 24 ? 4 : sigma > 6 ? 2 : 1;
    const double sigmaMask = sigma / down;
    const int k =
        sigmaMask > 0.3
            ? static_cast<int>(std::lround((std::sqrt(4 * sigmaMask * sigmaMask + 1) - 1) / 2))
            : 0;
    const int pad = (3 * k + 2) * down;

    // The shadow's destination rectangle, clipped to the clip's device extents.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    double kx0 = INFINITY, ky0 = INFINITY, kx1 = -INFINITY, ky1 = -INFINITY;
    for (double x : {cx0, cx1})
        for (double y : {cy0, cy1}) {
            double px = x, py = y;
            cairo_user_to_device(cr_, &px, &py);
            kx0 = std::min(kx0, px);
            ky0 = std::min(ky0, py);
            kx1 = std::max(kx1, px);
            ky1 = std::max(ky1, py);
        }
    // Whole-pixel part of the offset moves the finished mask; the fraction goes into its
    // rendering, so the composite is a plain pixel-aligned blend.
    const double oxi = std::floor(device_.offset.x), oyi = std::floor(device_.offset.y);
    const double fx = device_.offset.x - oxi, fy = device_.offset.y - oyi;
    // Mask area (before the offset), limited to what can land inside the clip.
    const double mx0 = std::max(std::floor(dx0) - pad, std::floor(kx0 - oxi) - pad - 1);
    const double my0 = std::max(std::floor(dy0) - pad, std::floor(ky0 - oyi) - pad - 1);
    const double mx1 = std::min(std::ceil(dx1) + pad + 1, std::ceil(kx1 - oxi) + pad);
    const double my1 = std::min(std::ceil(dy1) + pad + 1, std::ceil(ky1 - oyi) + pad);
    if (!(mx1 > mx0) || !(my1 > my0)) return;
    const int w = static_cast<int>(std::ceil((mx1 - mx0) / down));
    const int h = static_cast<int>(std::ceil((my1 - my0) / down));
    if (w > 16384 || h > 16384) return;

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    {
        cairo_t* mcr = cairo_create(mask);
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        m.x0 += fx - mx0;
        m.y0 += fy - my0;
        cairo_matrix_t shrink;
        cairo_matrix_init_scale(&shrink, 1.0 / down, 1.0 / down);
        cairo_matrix_multiply(&m, &m, &shrink);
        cairo_set_matrix(mcr, &m);
        cairo_pattern_t* pat = shape.kind == Shape::Image ? nullptr : source.pattern();
        shape.draw(mcr, pat);
        if (pat) cairo_pattern_destroy(pat);
        cairo_destroy(mcr);
    }
    cairo_surface_flush(mask);
    uint8_t* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    if (k > 0) {
        blurScratch_.resize(static_cast<size_t>(stride) * static_cast<size_t>(h));
        uint8_t* tmp = blurScratch_.data();
        for (int pass = 0; pass < 3; ++pass) {
            boxRows(data, tmp, w, h, stride, k);
            boxColumns(tmp, data, w, h, stride, k, blurSums_);
        }
    }
    cairo_surface_mark_dirty(mask);
    if (down > 1) {
        cairo_surface_t* full = upsample(data, w, h, stride, down);
        cairo_surface_destroy(mask);
        if (!full) return;
        mask = full;
    }

    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source_rgba(cr_, device_.color.r, device_.color.g, device_.color.b, device_.color.a);
    cairo_mask_surface(cr_, mask, mx0 + oxi, my0 + oyi);
    cairo_restore(cr_);
    cairo_surface_destroy(mask);
}

Canvas* currentCanvas() {
    return gCurrent;
}

Canvas& canvas() {
    if (gCurrent) return *gCurrent;
    // A stray draw outside a pass goes nowhere instead of crashing.
    thread_local Bitmap nowhere(1, 1, 1);
    thread_local Canvas sink(nowhere);
    return sink;
}

CanvasScope::CanvasScope(Canvas& c) : previous_(gCurrent) {
    gCurrent = &c;
}
CanvasScope::~CanvasScope() {
    gCurrent = previous_;
}

} // namespace zk::ui
