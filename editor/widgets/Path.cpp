/*
 * Builds a vector outline as two parallel lists, the operations in ops_ and their coordinates in
 * pts_, and reads them back to measure the outline or replay it into cairo. A move or a line owns
 * two numbers in pts_, a curve six and a close none, so a reader must advance by exactly those
 * amounts. Shapes and arcs are composed from moveTo, lineTo, curveTo and close, which also keep
 * the current point, the subpath's start and finite_, a flag that turns false once a non-finite
 * coordinate comes in.
 */
#include "Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk::ui {

namespace {
constexpr double kPi = std::numbers::pi;
// Control-point distance of a quarter circle drawn as one cubic curve.
constexpr double kKappa = 0.5522847498307936;

// Extends [lo, hi] by the extrema of one cubic coordinate on t in (0, 1).
void cubicExtrema(double p0, double p1, double p2, double p3, double& lo, double& hi) {
    // The derivative of the cubic, divided by 3, is a*t^2 + b*t + c, and its roots are the turning
    // points. For 0, 1, 1, 0 this gives a = 0, b = -2 and c = 1, so the linear case below finds t
    // = 0.5, where the curve reaches 0.75.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    auto at = [&](double t) {
        const double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    auto consider = [&](double t) {
        if (t > 0 && t < 1) {
            const double v = at(t);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    // With a near zero the quadratic formula would divide by almost nothing, so the linear
    // equation is solved instead; if b vanishes too, the slope is constant and there is no turning
    // point.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) consider(-c / b);
        return;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return;
    const double sq = std::sqrt(disc);
    consider((-b + sq) / (2 * a));
    consider((-b - sq) / (2 * a));
}
} // namespace

Path& Path::moveTo(CGPoint p) {
    finite_ = finite_ && std::isfinite(p.x) && std::isfinite(p.y);
    ops_.push_back(Move);
    pts_.insert(pts_.end(), {p.x, p.y});
    current_ = start_ = p;
    hasCurrent_ = true;
    return *this;
}

Path& Path::lineTo(CGPoint p) {
    if (!hasCurrent_) return moveTo(p);
    finite_ = finite_ && std::isfinite(p.x) && std::isfinite(p.y);
    ops_.push_back(Line);
    pts_.insert(pts_.end(), {p.x, p.y});
    current_ = p;
    return *this;
}

Path& Path::curveTo(CGPoint c1, CGPoint c2, CGPoint p) {
    if (!hasCurrent_) moveTo(c1);
    finite_ = finite_ && std::isfinite(c1.x) && std::isfinite(c1.y) && std::isfinite(c2.x) &&
              std::isfinite(c2.y) && std::isfinite(p.x) && std::isfinite(p.y);
    ops_.push_back(Curve);
    pts_.insert(pts_.end(), {c1.x, c1.y, c2.x, c2.y, p.x, p.y});
    current_ = p;
    return *this;
}

Path& Path::arc(CGPoint c, double r, double a0, double a1, bool clockwise) {
    if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(r)) {
        finite_ = false;
        return *this;
    }
    a1 = a0 + std::fmod(a1 - a0, 4 * kPi); // at most two turns
    // Angles grow clockwise on the screen because y points down, so a clockwise arc needs a1 >= a0
    // and the other kind a1 <= a0. From 0 to -pi/2 clockwise, a1 becomes 3*pi/2, the long way
    // round.
    if (clockwise) {
        while (a1 < a0)
            a1 += 2 * kPi;
    } else {
        while (a1 > a0)
            a1 -= 2 * kPi;
    }
    const CGPoint first{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    if (hasCurrent_)
        lineTo(first);
    else
        moveTo(first);
    const double sweep = a1 - a0;
    // A piece spans a quarter turn at most, and the small subtraction stops rounding from
    // splitting an exact quarter in two. A sweep of 3*pi/2 gives 3 pieces; a sweep of 0 still
    // gives one.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // Control distance as a fraction of r: a quarter turn gives 4/3 * tan(pi/8), about 0.5523, the
    // same as kKappa. A negative step makes k negative, which turns the tangents round for the
    // other direction.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double t = a0;
    for (int i = 0; i < pieces; ++i) {
        const double t1 = t + step;
        const double c0 = std::cos(t), s0 = std::sin(t), c1 = std::cos(t1), s1 = std::sin(t1);
        curveTo({c.x + r * (c0 - k * s0), c.y + r * (s0 + k * c0)},
                {c.x + r * (c1 + k * s1), c.y + r * (s1 - k * c1)}, {c.x + r * c1, c.y + r * s1});
        t = t1;
    }
    return *this;
}

Path& Path::arcTo(CGPoint corner, CGPoint to, double r) {
    if (!hasCurrent_) return moveTo(corner);
    const double ux = current_.x - corner.x, uy = current_.y - corner.y;
    const double vx = to.x - corner.x, vy = to.y - corner.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    const double cross = ux * vy - uy * vx;
    // Without a radius, a leg or a bend there is no circle to fit, so the path just runs to the
    // corner. Comparing the cross product with the leg lengths makes this a test of angle, not of
    // size.
    if (r <= 0 || lu < 1e-12 || lv < 1e-12 || std::abs(cross) < 1e-12 * lu * lv)
        return lineTo(corner);
    const double cosT = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
    const double theta = std::acos(cosT); // angle between the two legs at the corner
    // The circle touches both legs at this distance from the corner, and its centre lies on the
    // bisector. At a right corner with r = 10, tan(45 degrees) = 1 puts the touching points 10
    // away and the centre 14.14 away.
    const double tangentDist = r / std::tan(theta / 2);
    const CGPoint t1{corner.x + ux / lu * tangentDist, corner.y + uy / lu * tangentDist};
    const CGPoint t2{corner.x + vx / lv * tangentDist, corner.y + vy / lv * tangentDist};
    const double bx = ux / lu + vx / lv, by = uy / lu + vy / lv;
    const double bl = std::hypot(bx, by);
    const double centreDist = r / std::sin(theta / 2);
    const CGPoint c{corner.x + bx / bl * centreDist, corner.y + by / bl * centreDist};
    const double a0 = std::atan2(t1.y - c.y, t1.x - c.x);
    const double a1 = std::atan2(t2.y - c.y, t2.x - c.x);
    // Turning from the first leg to the second decides the arc's direction.
    return arc(c, r, a0, a1, cross < 0);
}

Path& Path::close() {
    if (!hasCurrent_) return *this;
    ops_.push_back(Close);
    // Drawing after a close goes on from the subpath's start; hasCurrent_ stays set, so no new
    // move is stored.
    current_ = start_;
    return *this;
}

Path& Path::addOval(CGRect r) {
    const double rx = r.size.width / 2, ry = r.size.height / 2;
    const double cx = r.origin.x + rx, cy = r.origin.y + ry;
    const double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    return close();
}

Path& Path::addRect(CGRect r) {
    moveTo(r.origin);
    lineTo({r.origin.x + r.size.width, r.origin.y});
    lineTo({r.origin.x + r.size.width, r.origin.y + r.size.height});
    lineTo({r.origin.x, r.origin.y + r.size.height});
    return close();
}

Path& Path::addRoundedRect(CGRect r, double rx, double ry) {
    // Radii are cut to half the side: a 40 by 20 box with both at 15 gets rx = 15 and ry = 10. The
    // size must not be negative, since std::clamp needs its upper limit at or above the lower.
    rx = std::clamp(rx, 0.0, r.size.width / 2);
    ry = std::clamp(ry, 0.0, r.size.height / 2);
    if (rx <= 0 || ry <= 0) return addRect(r);
    const double x0 = r.origin.x, y0 = r.origin.y;
    const double x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    const double kx = rx * (1 - kKappa), ky = ry * (1 - kKappa);
    moveTo({x0 + rx, y0});
    lineTo({x1 - rx, y0});
    curveTo({x1 - kx, y0}, {x1, y0 + ky}, {x1, y0 + ry});
    lineTo({x1, y1 - ry});
    curveTo({x1, y1 - ky}, {x1 - kx, y1}, {x1 - rx, y1});
    lineTo({x0 + rx, y1});
    curveTo({x0 + kx, y1}, {x0, y1 - ky}, {x0, y1 - ry});
    lineTo({x0, y0 + ry});
    curveTo({x0, y0 + ky}, {x0 + kx, y0}, {x0 + rx, y0});
    return close();
}

Path& Path::addPolygon(const CGPoint* pts, size_t n) {
    if (n == 0) return *this;
    moveTo(pts[0]);
    for (size_t i = 1; i < n; ++i)
        lineTo(pts[i]);
    return close();
}

CGRect Path::bounds() const {
    if (pts_.empty()) return CGRectMake(0, 0, 0, 0);
    double x0 = pts_[0], x1 = pts_[0], y0 = pts_[1], y1 = pts_[1];
    auto grow = [&](double x, double y) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    };
    size_t k = 0;
    double px = 0, py = 0;
    for (Op op : ops_) {
        switch (op) {
        case Move:
        case Line:
            px = pts_[k];
            py = pts_[k + 1];
            grow(px, py);
            k += 2;
            break;
        case Curve: {
            const double* q = &pts_[k];
            // Control points are left out because the curve need not reach them; only its end and
            // turning points widen the box.
            grow(q[4], q[5]);
            cubicExtrema(px, q[0], q[2], q[4], x0, x1);
            cubicExtrema(py, q[1], q[3], q[5], y0, y1);
            px = q[4];
            py = q[5];
            k += 6;
            break;
        }
        case Close:
            break;
        }
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

void Path::appendTo(cairo_t* cr) const {
    size_t k = 0;
    for (Op op : ops_) {
        switch (op) {
        case Move:
            cairo_move_to(cr, pts_[k], pts_[k + 1]);
            k += 2;
            break;
        case Line:
            cairo_line_to(cr, pts_[k], pts_[k + 1]);
            k += 2;
            break;
        case Curve:
            cairo_curve_to(cr, pts_[k], pts_[k + 1], pts_[k + 2], pts_[k + 3], pts_[k + 4],
                           pts_[k + 5]);
            k += 6;
            break;
        case Close:
            cairo_close_path(cr);
            break;
        }
    }
}

} // namespace zk::ui
