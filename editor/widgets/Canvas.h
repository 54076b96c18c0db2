// The editor's drawing back end: paths, colours, gradients, shadows, kerned text and
// offscreen bitmaps over Cairo. Renderers never hold a canvas; they draw into the current one
// (`canvas()`), which the view or a test installs for the length of a draw with `CanvasScope`.
//
// Conventions shared by every renderer: user space in points, x to the right, y downward.
// Angles of gradients are in degrees in that space; dial angles are the renderers' business.
// Everything here is main-thread only (the current canvas is per thread), except the font face
// table, which is locked. State kept between calls: that face table, and per thread the current
// canvas, the draw-nowhere canvas and the text's scratch buffers; never a picture.
#pragma once

#include <zkplatform/CoreGraphics.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace zk::ui {

// A colour with straight (not premultiplied) sRGB channels and alpha, all 0..1.
struct Color {
    double r = 0, g = 0, b = 0, a = 1;

    // c·(1 − f) + other·f per colour channel; alpha stays that of this colour.
    Color blended(double f, Color other) const;
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }

    static Color white(double alpha = 1) { return {1, 1, 1, alpha}; }
    static Color black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static Color clear() { return {1, 1, 1, 0}; } // clear white
};

// Colour stops at locations 0..1, in increasing order. Holds up to kMaxStops without
// allocating, so gradients can be built freely inside a draw.
class Gradient {
public:
    static constexpr int kMaxStops = 8;
    struct Stop {
        Color color;
        double location;
    };

    Gradient(Color from, Color to) : Gradient({{from, 0.0}, {to, 1.0}}) {}
    Gradient(std::initializer_list<Stop> stops);

    int count() const { return count_; }
    const Stop& operator[](int i) const { return stops_[static_cast<size_t>(i)]; }

private:
    std::array<Stop, kMaxStops> stops_{};
    int count_ = 0;
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct StrokeStyle {
    double width = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
};

// A vector outline: subpaths of lines and cubic curves. Cheap to build and reuse.
class Path {
public:
    Path& moveTo(CGPoint p);
    Path& lineTo(CGPoint p);
    Path& curveTo(CGPoint c1, CGPoint c2, CGPoint p);
    // Circular arc around c from angle a0 to a1 (radians, cairo's convention: from the +x
    // axis towards +y, i.e. clockwise on screen); joins the current point with a line.
    Path& arc(CGPoint c, double r, double a0, double a1, bool clockwise = true);
    // Rounds the corner at `corner` between the current point and `to` with radius r: a line
    // to the tangent point, then the arc. Leaves the current point at the second tangent point.
    Path& arcTo(CGPoint corner, CGPoint to, double r);
    Path& close();

    // Whole closed subpaths.
    Path& addOval(CGRect r);
    Path& addCircle(CGPoint c, double r) {
        return addOval(CGRectMake(c.x - r, c.y - r, 2 * r, 2 * r));
    }
    Path& addRect(CGRect r);
    Path& addRoundedRect(CGRect r, double rx, double ry);
    Path& addPolygon(const CGPoint* pts, size_t n); // closed

    static Path circle(CGPoint c, double r) { return Path().addCircle(c, r); }
    static Path oval(CGRect r) { return Path().addOval(r); }
    static Path rect(CGRect r) { return Path().addRect(r); }
    static Path roundedRect(CGRect r, double rx, double ry) {
        return Path().addRoundedRect(r, rx, ry);
    }
    static Path segment(CGPoint a, CGPoint b) { return Path().moveTo(a).lineTo(b); }

    // Fill rule: non-zero winding (default) or even-odd.
    Path& setEvenOdd(bool on = true) {
        evenOdd_ = on;
        return *this;
    }
    bool evenOdd() const { return evenOdd_; }

    bool empty() const { return ops_.empty(); }
    // False once any coordinate is NaN or infinite; such a path is not drawn.
    bool finite() const { return finite_; }
    // Tight bounding box of the outline (curves included), as gradients use it.
    CGRect bounds() const;
    bool hasCurrentPoint() const { return hasCurrent_; }
    CGPoint currentPoint() const { return current_; }

    // Replays the outline into a Cairo context as its current path.
    void appendTo(cairo_t* cr) const;

private:
    enum Op : uint8_t { Move, Line, Curve, Close };
    std::vector<Op> ops_;
    std::vector<double> pts_;
    CGPoint current_{0, 0};
    CGPoint start_{0, 0};
    bool hasCurrent_ = false;
    bool evenOdd_ = false;
    bool finite_ = true;
};

// A font face found by name, with its metrics at one size. Faces are a process-wide resource,
// not a picture cache: each is loaded on first use and kept until the process exits, shared by
// every Font of every panel (a name that was not found is looked up again once fonts have been
// registered since). The table is locked; measuring and drawing with a face is main-thread work
// like the rest. Glyph images are cached by Cairo for each face and size, as for every font.
class Font {
public:
    struct Face; // FreeType face and its Cairo twin, shared by every Font of that face

    Font() = default;
    Font(std::shared_ptr<const Face> face, double size) : face_(std::move(face)), size_(size) {}

    // The face whose PostScript name is `postscriptName` (registered application fonts
    // included), or nullptr when no installed face carries that name.
    static std::shared_ptr<const Face> findFace(std::string_view postscriptName);
    // The system's sans-serif face of the given weight (fontconfig weight: 80 regular,
    // 100 medium, 200 bold). Never null while any font is installed.
    static std::shared_ptr<const Face> systemFace(int weight);

    static constexpr int kRegular = 80;
    static constexpr int kMedium = 100;
    static constexpr int kBold = 200;

    bool valid() const { return face_ != nullptr; }
    double size() const { return size_; }
    const std::shared_ptr<const Face>& face() const { return face_; }
    std::string postscriptName() const;

    double ascent() const;  // above the baseline, positive
    double descent() const; // below the baseline, positive
    // Height of the line box (ascent + descent), what a measured string reports.
    double lineHeight() const { return ascent() + descent(); }
    // Advance width of the UTF-8 string with `kern` added after every character.
    double measure(std::string_view utf8, double kern) const;

private:
    std::shared_ptr<const Face> face_;
    double size_ = 0;
};

// A pixel image with a density: `pixelWidth` × `pixelHeight` pixels covering
// `pointWidth` × `pointHeight` points (pixels per point = density). Starts transparent.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(CGSize points, double density);
    Bitmap(int pixelWidth, int pixelHeight, double density);
    ~Bitmap();
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    bool valid() const { return surface_ != nullptr; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double density() const { return density_; }
    CGSize pointSize() const { return {width_ / density_, height_ / density_}; }

    // Straight-alpha colour of one pixel (transparent outside the image).
    Color pixel(int x, int y) const;
    // Writes a PNG file; false when the file cannot be written.
    bool writePng(const std::string& path) const;
    void clear(); // back to fully transparent

    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    double density_ = 1;
};

// A shadow as the graphics state holds it. `offset` and `blur` are lengths in user space at
// the moment the shadow is set; offsets point in the device's directions (y down on screen),
// so (0, d) is always straight down, whatever the current transform's rotation.
struct Shadow {
    CGPoint offset{0, 0};
    double blur = 0;
    Color color = Color::black(0);
    bool active() const { return color.a > 0; }
};

// A drawing surface: the graphics context of a draw. Holds a Cairo context and a state stack
// of its own (the shadow) that follows save/restore.
class Canvas {
public:
    // Draws into an existing Cairo context (a window's). The context's current transform is the
    // base space; the caller keeps the context alive for the canvas' lifetime.
    explicit Canvas(cairo_t* cr);
    // Draws into a bitmap; user space is points with the origin at its top-left.
    explicit Canvas(Bitmap& target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Graphics state: transform, clip, shadow.
    void save();
    void restore();
    int saveDepth() const { return static_cast<int>(stack_.size()); }

    // Non-finite arguments are ignored; a zero or non-finite scale makes everything drawn
    // afterwards (until the matching restore) invisible, as a collapsed space would.
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    struct Matrix {
        double xx, yx, xy, yy, x0, y0;
        bool operator==(const Matrix&) const = default;
    };
    Matrix transform() const;
    CGPoint toDevice(CGPoint user) const;

    // Intersects the clip with the path's interior (its own fill rule).
    void clip(const Path& p);
    // The clip's extents in user space.
    CGRect clipBounds() const;

    // Shadow cast by every fill, stroke, text and image drawn while it is set (saved state).
    void setShadow(CGPoint offset, double blur, Color color);
    void clearShadow() { setShadow({0, 0}, 0, Color::black(0)); }
    const Shadow& shadow() const { return shadow_; }

    void fill(const Path& p, Color c);
    void stroke(const Path& p, Color c, const StrokeStyle& s);
    // Linear gradient at `angleDeg` across the path's bounding box: the start colour at the
    // tail, the end colour at the head of the direction (cos θ, sin θ).
    void fillLinear(const Path& p, const Gradient& g, double angleDeg);
    // Radial gradient: the start colour at the point (midX + u·w/2, midY + v·h/2) of the path's
    // bounding box, the end colour on the circle around that point that encloses the box.
    void fillRadial(const Path& p, const Gradient& g, CGPoint relativeCenter);
    void strokeLinear(const Path& p, const Gradient& g, double angleDeg, const StrokeStyle& s);

    // Draws UTF-8 text with its baseline starting at `origin`, glyph by glyph, `kern` points
    // added after every character.
    void drawText(std::string_view utf8, CGPoint baselineOrigin, const Font& font, Color c,
                  double kern);

    // Draws the whole bitmap scaled into `dst` (source-over, given opacity).
    void drawBitmap(const Bitmap& b, CGRect dst, double opacity = 1);
    // Composites the bitmap pixel for pixel with its top-left at device pixel (x, y), ignoring
    // the transform (the clip still applies). For caches rendered at the device's resolution.
    void drawBitmapAtDevicePixel(const Bitmap& b, int x, int y);

    cairo_t* cairo() const { return cr_; }

private:
    struct Source;
    struct Shape;
    void paint(const Shape& shape, const Source& source);
    void castShadow(const Shape& shape, const Source& source);

    cairo_t* cr_ = nullptr;
    Shadow shadow_;                   // as set, in user lengths
    Shadow device_;                   // the same in device pixels
    std::vector<Shadow> stack_;       // saved shadow_ values
    std::vector<Shadow> stackDevice_; // saved device_ values
    std::vector<uint8_t> blurScratch_;
    std::vector<uint32_t> blurSums_;
};

// The canvas that renderers draw into on this thread; null outside a draw.
Canvas* currentCanvas();
// The current canvas. Outside a draw it is a canvas that draws nowhere.
Canvas& canvas();

// Makes `c` the current canvas for its lifetime, restoring the previous one after.
class CanvasScope {
public:
    explicit CanvasScope(Canvas& c);
    ~CanvasScope();
    CanvasScope(const CanvasScope&) = delete;
    CanvasScope& operator=(const CanvasScope&) = delete;

private:
    Canvas* previous_;
};

} // namespace zk::ui
