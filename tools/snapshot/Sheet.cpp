/*
 * Gathers section factories during static initialisation, lays their cells out once on a tall page
 * measured in points, then paints that page into a PNG strip by strip. Registrations fill the
 * registry, and renderSheet calls the factories in key order. The layout yields titles, cards and
 * occupied spans; safeCuts turns the spans into rows where a strip may end, and paintRows walks
 * the same titles and cards again for each strip. Painters draw through the global theme and
 * current canvas, so the theme is reset around each card and the caller's theme returns after a
 * strip. The file is committed once the last strip is written.
 */
#include "Sheet.h"

#include "Primitives.h"
#include "TolvaLitePanel.h"
#include "snapshot/PngFile.h"
#include "snapshot/SnapshotError.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace zk::tool::sheet {

using namespace zk::ui;

namespace {

// A function-local static is built on first use, so a registration in another source file can run
// before this file's own statics exist. The multimap keeps sections that share an order number
// instead of dropping the later one.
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

// Points into the cell vectors of renderSheet's `sections`, which must stay unchanged until the
// last strip is painted.
struct Placed {
    const Cell* cell;
    CGRect card;
};

} // namespace

SectionRegistration::SectionRegistration(int order, SectionFactory factory) {
    registry().emplace(order, std::move(factory));
}

Theme productTheme() {
    return tolvaLiteTheme();
}

namespace {

// Rows of device pixels drawn at once: bounds the memory of a large sheet.
constexpr int kStripRows = 2048;

// Where strips may end: device rows that lie in the gaps between cards and title bands, where
// nothing but the background is drawn (card contents are clipped to their cards).
std::vector<int> safeCuts(std::vector<std::pair<double, double>> busy, double scale, int rows) {
    // Cards in a row differ in height, so `end` keeps the lowest bottom seen so far. With a row
    // ending at 192 and the next starting at 202, the cut at scale 2 is row 394. A title touches
    // its first row of cards, so no cut falls between them.
    std::sort(busy.begin(), busy.end());
    std::vector<int> cuts;
    double end = 0;
    for (const auto& [top, bottom] : busy) {
        if (top - end >= 2) cuts.push_back(static_cast<int>(std::floor((end + top) / 2 * scale)));
        end = std::max(end, bottom);
    }
    cuts.push_back(rows);
    return cuts;
}

void paintRows(const std::vector<std::pair<CGPoint, const Section*>>& titles,
               const std::vector<Placed>& placed, double height, double top, double bottom) {
    Canvas& canvas = cg();
    canvas.fill(Path::rect(CGRectMake(0, 0, kSheetWidth, height)), rgb(kSheetBg));
    // Takes points, not rows. The extra point on both sides makes an item that touches a strip's
    // edge get painted in both strips.
    const auto overlaps = [&](double y0, double y1) { return y1 >= top - 1 && y0 <= bottom + 1; };
    for (auto& [at, s] : titles) {
        if (!overlaps(at.y, at.y + kTitle)) continue;
        theme() = productTheme();
        canvas.fill(Path::rect(CGRectMake(at.x, at.y + kTitle - 10, kSheetWidth - 2 * kMargin, 1)),
                    rgb(kTitleInk, 0.25));
        const Font f = font(15, true);
        const double w = f.measure(s->title, 1.2);
        text(s->title, {at.x + w / 2, at.y + 14}, 15, rgb(kTitleInk), true, 1.2);
    }
    for (const Placed& p : placed) {
        if (!overlaps(p.card.origin.y, CGRectGetMaxY(p.card))) continue;
        theme() = productTheme();
        const Cell& c = *p.cell;
        // The outer save holds the clip to the card, which stops a painter from drawing into the
        // gaps where strips are cut. The inner one undoes whatever the painter did to the canvas,
        // so the caption is drawn in sheet coordinates yet still clipped.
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
}

} // namespace

void renderSheet(const std::string& path, double scale) {
    std::vector<Section> sections;
    for (auto& [order, factory] : registry())
        sections.push_back(factory());

    // Flow layout: cards left to right, wrapping at the sheet width.
    std::vector<std::pair<CGPoint, const Section*>> titles;
    std::vector<Placed> placed;
    std::vector<std::pair<double, double>> busy; // vertical extents of titles and cards
    double y = kMargin;
    for (const Section& s : sections) {
        if (s.cells.empty()) continue;
        titles.push_back({{kMargin, y}, &s});
        busy.push_back({y, y + kTitle});
        y += kTitle;
        double x = kMargin, rowHeight = 0;
        for (const Cell& c : s.cells) {
            const double w = c.size.width + 2 * kPad, h = c.size.height + kPad + kCaption;
            // The test on x keeps a row from being left empty: a break before a section's first
            // cell adds no space, and a cell wider than the sheet is still placed. A 130-point
            // cell makes a 146-point card, so seven fit before the limit of 1212.
            if (x > kMargin && (c.newRow || x + w > kSheetWidth - kMargin)) {
                x = kMargin;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            placed.push_back({&c, CGRectMake(x, y, w, h)});
            busy.push_back({y, y + h});
            x += w + kGap;
            rowHeight = std::max(rowHeight, h);
        }
        y += rowHeight + 2 * kGap;
    }
    const double height = y + kMargin;
    // The small subtraction stops a product that rounding left a hair above a whole number from
    // gaining an extra pixel.
    const int width = static_cast<int>(std::ceil(kSheetWidth * scale - 1e-9));
    const int rows = static_cast<int>(std::ceil(height * scale - 1e-9));

    snapshot::PngFile file(path, width, rows);
    const std::vector<int> cuts = safeCuts(busy, scale, rows);
    const bool showProgress = isatty(STDERR_FILENO) && rows > 4 * kStripRows;
    const Theme saved = theme();
    for (int top = 0; top < rows;) {
        snapshot::checkInterrupt();
        // The furthest safe cut within one strip; a card taller than a strip is cut through.
        int bottom = std::min(rows, top + kStripRows);
        // Cuts ascend, so the last match is the furthest. From top 0 with cuts at 14, 1900 and
        // 2300 the strip ends at 1900, and the next may reach 3948.
        for (int cut : cuts)
            if (cut > top && cut <= top + kStripRows) bottom = cut;
        Bitmap strip(width, bottom - top, 1);
        if (!strip.valid()) {
            theme() = saved;
            throw snapshot::SnapshotError("cannot allocate a strip of the sheet at that size");
        }
        {
            Canvas canvas(strip);
            CanvasScope scope(canvas);
            // The shift comes before the scaling because `top` is in device rows: point y lands on
            // row y * scale - top.
            canvas.translate(0, -top);
            canvas.scale(scale, scale);
            paintRows(titles, placed, height, top / scale, bottom / scale);
        }
        theme() = saved;
        file.writeRows(strip, 0, bottom - top);
        top = bottom;
        if (showProgress) std::fprintf(stderr, "\rtolvalite snapshot: %d%%", 100 * top / rows);
    }
    if (showProgress) std::fprintf(stderr, "\r%*s\r", 32, "");
    // Catches a signal that arrived during the last strip, before the picture is committed.
    snapshot::checkInterrupt();
    file.commit();
}

} // namespace zk::tool::sheet
