#include "Sheet.h"

#include "Primitives.h"

#include <algorithm>
#include <map>

namespace zk::tool::sheet {

using namespace zk::ui;

namespace {

std::multimap<int, SectionFactory>& registry() {
    static std::multimap<int, SectionFactory> r;
    return r;
}

constexpr double kSheetWidth = 1240;
constexpr double kMargin = 28;
constexpr double kGap = 10;
constexpr double kCaption = 26; // caption strip under a cell's picture
constexpr double kTitle = 40;   // section title band
constexpr double kPad = 8;      // card padding around the picture
constexpr int32_t kSheetBg = 0x1E1F23;
constexpr int32_t kCard = 0xCFC2A4; // champagne plate
constexpr int32_t kTitleInk = 0xE9DFC6;

struct Placed {
    const Cell* cell;
    CGRect card;
};

} // namespace

SectionRegistration::SectionRegistration(int order, SectionFactory factory) {
    registry().emplace(order, std::move(factory));
}

Theme productTheme() {
    Theme t;
    t.silk = 0x3A2A18;
    t.accent = 0x9A3412;
    t.led = 0xFF5A2A;
    t.knobStyle = 5;
    t.fontName = fontNameRef("AvenirNext-Medium");
    t.boldFontName = fontNameRef("AvenirNext-DemiBold");
    t.tick = 0x3A2A18;
    t.minorTicks = 4;
    t.buttonStyle = 1;
    t.ledGlow = false;
    return t;
}

bool renderSheet(const std::string& path, double scale, std::string& error) {
    std::vector<Section> sections;
    for (auto& [order, factory] : registry())
        sections.push_back(factory());

    // Flow layout: cards left to right, wrapping at the sheet width.
    std::vector<std::pair<CGPoint, const Section*>> titles;
    std::vector<Placed> placed;
    double y = kMargin;
    for (const Section& s : sections) {
        if (s.cells.empty()) continue;
        titles.push_back({{kMargin, y}, &s});
        y += kTitle;
        double x = kMargin, rowHeight = 0;
        for (const Cell& c : s.cells) {
            const double w = c.size.width + 2 * kPad, h = c.size.height + kPad + kCaption;
            if (x > kMargin && (c.newRow || x + w > kSheetWidth - kMargin)) {
                x = kMargin;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            placed.push_back({&c, CGRectMake(x, y, w, h)});
            x += w + kGap;
            rowHeight = std::max(rowHeight, h);
        }
        y += rowHeight + 2 * kGap;
    }
    const double height = y + kMargin;

    Bitmap bitmap(CGSize{kSheetWidth, height}, scale);
    if (!bitmap.valid()) {
        error = "cannot allocate a sheet of that size";
        return false;
    }
    Canvas canvas(bitmap);
    CanvasScope scope(canvas);
    canvas.fill(Path::rect(CGRectMake(0, 0, kSheetWidth, height)), rgb(kSheetBg));

    const Theme saved = theme();
    for (auto& [at, s] : titles) {
        theme() = productTheme();
        canvas.fill(Path::rect(CGRectMake(at.x, at.y + kTitle - 10, kSheetWidth - 2 * kMargin, 1)),
                    rgb(kTitleInk, 0.25));
        const Font f = font(15, true);
        const double w = f.measure(s->title, 1.2);
        text(s->title, {at.x + w / 2, at.y + 14}, 15, rgb(kTitleInk), true, 1.2);
    }
    for (const Placed& p : placed) {
        theme() = productTheme();
        const Cell& c = *p.cell;
        canvas.save();
        const Path card = Path::roundedRect(p.card, 6, 6);
        canvas.fill(card, rgb(c.background >= 0 ? c.background : kCard));
        canvas.clip(card);
        const CGRect box =
            CGRectMake(p.card.origin.x + kPad, p.card.origin.y + kPad, c.size.width, c.size.height);
        canvas.save();
        c.paint(box);
        canvas.restore();
        theme() = productTheme();
        text(c.caption, {CGRectGetMidX(p.card), CGRectGetMaxY(p.card) - kCaption / 2}, 9,
             rgb(c.background >= 0 ? 0xE9DFC6 : 0x3A2A18), false, 0.3);
        canvas.restore();
    }
    theme() = saved;

    if (!bitmap.writePng(path)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace zk::tool::sheet
