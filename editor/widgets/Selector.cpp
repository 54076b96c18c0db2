// Rotary selector: marks and legends, shadowed hub and pointer body, sheen, edge, index line.
#include "Selector.h"

#include <cmath>

namespace zk::ui {

namespace {

constexpr double kPi = 3.14159265358979323846;

CGPoint polar(CGPoint c, double dist, double a) {
    return {c.x + dist * std::sin(a), c.y - dist * std::cos(a)};
}

} // namespace

double selectorAngle(int i, int n, double halfSweep) {
    // Two or fewer positions count as one step, which also avoids a division by zero for n = 1.
    // With halfSweep 60, three positions lie at -60, 0 and 60 degrees, two at -60 and 60.
    const int steps = n >= 3 ? n - 1 : 1;
    return (2 * halfSweep * i / steps - halfSweep) * kPi / 180;
}

void drawSelector(CGPoint centre, double r, int index, const Labels* labels, double halfSweep) {
    Canvas& c = cg();
    const int n = labels ? static_cast<int>(labels->size()) : 0;

    if (n > 0) {
        // w is both the legend's size and its extra distance from the knob, so larger legends also
        // sit further out.
        const double w = r < 14 ? 7.5 : 8.5;
        for (int i = 0; i < n; ++i) {
            const double t = selectorAngle(i, n, halfSweep);
            line(polar(centre, r + 3, t), polar(centre, r + 6, t), 1.1, silk());
            const bool chosen = i == index;
            text((*labels)[static_cast<size_t>(i)], polar(centre, r + 7 + w, t), w,
                 silk().withAlpha(chosen ? 1.0 : 0.5), chosen, 0.2);
        }
    }

    // Without labels n is 0, so index 0 points to -halfSweep and index 1 to +halfSweep.
    const double a = selectorAngle(index, n, halfSweep);
    const CGPoint body[] = {polar(centre, r, a), polar(centre, 0.24 * r, a + kPi / 2),
                            polar(centre, 0.55 * r, a + kPi), polar(centre, 0.24 * r, a - kPi / 2)};
    const Path pointer = Path().addPolygon(body, 4);

    shadowed(3, 6, 0.9, [&] {
        fillOval(centre, 0.62 * r, rgb(0x55565C), rgb(0x0C0C0E), -90);
        c.fillLinear(pointer, Gradient(rgb(0x4A4B51), rgb(0x0E0E10)), -90);
    });

    // The clip keeps the sheen, whose circle is wider than the pointer, on the pointer body.
    c.save();
    c.clip(pointer);
    const CGPoint sheen{centre.x - 0.3 * r * 0.7071, centre.y - 0.3 * r * 0.7071};
    c.fillRadial(Path::circle(sheen, 0.55 * r), Gradient(Color::white(0.28), Color::clear()),
                 {0, 0});
    c.restore();

    c.stroke(pointer, Color::white(0.32), {0.9});
    line(polar(centre, 0.25 * r, a), polar(centre, 0.95 * r, a), 1.8, rgb(0xF2F2F2));
}

} // namespace zk::ui
