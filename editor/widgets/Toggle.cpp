// Toggle switch: legends, bushing, hole, then the lever and its ball under one shadow.
#include "Toggle.h"

#include <algorithm>

namespace zk::ui {

void drawToggle(CGPoint centre, bool on, std::string_view upLabel, std::string_view downLabel,
                double s) {
    Canvas& c = cg();
    const double cx = centre.x, cy = centre.y;
    const double m = std::max(s, 0.85) * 8.5; // legends never shrink below a readable size

    text(upLabel, {cx, cy - 30 * s}, m, silk().withAlpha(on ? 0.5 : 1.0), !on, 0.4);
    text(downLabel, {cx, cy + 30 * s}, m, silk().withAlpha(on ? 1.0 : 0.5), on, 0.4);

    fillOval(centre, 10 * s, rgb(0xDADADC), rgb(0x55565A), -90);
    c.stroke(Path::circle(centre, 10 * s), Color::black(0.6), {1});
    c.fill(Path::circle(centre, 5 * s), rgb(0x151515));

    const CGPoint tip{cx, on ? cy + 18 * s : cy - 18 * s};
    shadowed(3 * s, 4 * s, 0.7, [&] {
        line(centre, tip, 5 * s, rgb(0xC9C9CC));
        c.fillRadial(Path::circle(tip, 4.5 * s), Gradient(Color::white(), rgb(0x8A8A90)),
                     {-0.4, 0.4});
    });
}

} // namespace zk::ui
