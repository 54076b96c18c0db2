// Radio row: per button the image hook, else body, edge, glow and legend.
#include "RadioRow.h"

#include <algorithm>

namespace zk::ui {

void drawRadioRow(CGPoint centre, int selected, const Labels* labels, bool lastLightsAll,
                  bool vertical, double s, double widthFactor) {
    const int n = labels ? static_cast<int>(labels->size()) : 0;
    if (n == 0) return;
    Canvas& c = cg();
    const Theme& th = theme();
    const double bw = 28 * s * widthFactor;
    const double bh = 18 * s;
    const double corner = 2.5 * s;
    const double pitch = vertical ? 24 * s : 34 * s * widthFactor;
    const bool allLit = lastLightsAll && selected == n - 1;
    const Color led = rgb(th.led);

    for (int i = 0; i < n; ++i) {
        const std::string& label = (*labels)[static_cast<size_t>(i)];
        // Offsets are symmetric about the centre: at pitch 34, three buttons sit at -34, 0 and 34,
        // four at -51, -17, 17 and 51. The floating division keeps the half step for an even
        // count.
        const double d = (i - (n - 1) / 2.0) * pitch;
        const CGPoint bc =
            vertical ? CGPoint{centre.x, centre.y + d} : CGPoint{centre.x + d, centre.y};
        const bool lit = i == selected || allLit;
        const CGRect box = CGRectMake(bc.x - bw / 2, bc.y - bh / 2, bw, bh);

        // An empty hook is skipped, because calling an empty std::function throws; a hook that
        // returns true replaces the whole button, legend included.
        if (const auto& hook = buttonImageHook(); hook && hook(box, lit, label, s)) continue;

        const Path body = Path::roundedRect(box, corner, corner);
        const Gradient face =
            lit ? Gradient(led.blended(0.4, Color::white()), led.blended(0.3, Color::black()))
                : Gradient(rgb(th.buttonTop), rgb(th.buttonBottom));
        // A lit button gets a shorter, tighter shadow, so it looks pressed in.
        shadowed(lit ? 1 : 2.5, lit ? 2 : 3.5, 0.9, [&] { c.fillLinear(body, face, -90); });
        c.stroke(body, Color::black(0.7), {1});

        if (lit && th.buttonStyle <= 2 && th.ledGlow)
            c.fillRadial(Path::circle(bc, 20 * s), Gradient(led.withAlpha(0.3), led.withAlpha(0)),
                         {0, 0});

        const Color ink = lit ? rgb(0x101010) : th.radioLabel >= 0 ? rgb(th.radioLabel) : silk();
        // The factor is held at 0.9 or more, so legends stay at 7.65 points or above however small
        // the buttons get.
        text(label, bc, std::max(s, 0.9) * 8.5, ink, true, 0.2);
    }
}

} // namespace zk::ui
