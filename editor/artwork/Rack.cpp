/*
 * Paints brushed metal and screw heads onto the current canvas. The plate painter pulls streaks
 * one by one from a seeded generator and lays them between a base gradient and a sheen, under one
 * clip.
 */
#include "Rack.h"

#include "Primitives.h"

namespace zk::ui {
namespace rack {

BrushStreaks::BrushStreaks(CGRect r, uint32_t seed, double amount)
    : top_(r.origin.y), bottom_(r.origin.y + r.size.height), amount_(amount), x_(seed) {}

bool BrushStreaks::next(Streak& out) {
    // Positions from the index, so no rounding drifts over the ~900 lines of a tall plate.
    const double y = top_ + 0.5 + 0.75 * index_;
    if (!(y < bottom_)) return false;
    ++index_;
    // A state of 0 stays 0, so a zero seed yields only black streaks at the lowest opacity.
    uint32_t t = x_ ^ (x_ << 13);
    t ^= t >> 17;
    x_ = t ^ (t << 5);
    out.y = y;
    out.white = (t & 1u) != 0;
    const double k = out.white ? 0.07 : 0.06;
    // With amount 0.55, a white streak with remainder 500 gets (0.035 + 0.03) * 0.55 = 0.03575.
    out.alpha = (static_cast<double>(x_ % 1000) / 1000 * k + 0.03) * amount_;
    return true;
}

void brushedPlate(const Path& path, CGRect r, int32_t colorA, int32_t colorB, int32_t colorC,
                  uint32_t seed, double amount) {
    Canvas& c = cg();
    c.save();
    // Streaks span the full width of r; the clip trims them at rounded corners.
    c.clip(path);
    const Path area = Path::rect(r);
    c.fillLinear(area, Gradient{{rgb(colorA), 0.0}, {rgb(colorB), 0.5}, {rgb(colorC), 1.0}}, -90);

    BrushStreaks streaks(r, seed, amount);
    Streak s{};
    const double x0 = r.origin.x, x1 = r.origin.x + r.size.width;
    while (streaks.next(s)) {
        line({x0, s.y}, {x1, s.y}, 0.5, s.white ? Color::white(s.alpha) : Color::black(s.alpha));
    }

    c.fillLinear(area,
                 Gradient{{Color::white(0), 0.0},
                          {Color::white(0.06 * amount), 0.3},
                          {Color::white(0), 0.5},
                          {Color::white(0.035 * amount), 0.78},
                          {Color::white(0), 1.0}},
                 0);
    c.restore();
}

} // namespace rack

void drawScrew(CGPoint c, double r) {
    cg().fillRadial(Path::circle(c, r), Gradient(rgb(0xE0E0E2), rgb(0x606066)), {-0.4, 0.4});
    // For r = 6 the slot runs from 4.2 left and 1.2 up to the mirrored point, 1.44 wide.
    line({c.x - 0.7 * r, c.y - 0.2 * r}, {c.x + 0.7 * r, c.y + 0.2 * r}, 0.24 * r, rgb(0x2A2A2E));
}

} // namespace zk::ui
