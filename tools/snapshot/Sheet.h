// The review sheet of `tolvalite snapshot --sheet`: every renderer and variant side by side,
// each with a caption. Sections register themselves from their own files, so a renderer's
// author adds a file here without touching anyone else's:
//
//   static const zk::tool::sheet::SectionRegistration reg{40, [] {
//       zk::tool::sheet::Section s{"Toggles"};
//       s.add("on", {60, 80}, [](CGRect box) { /* draw centred in box */ });
//       return s;
//   }};
//
// Sections appear in increasing order: 10 knobs, 20 trim pot, 30 toggles and selectors,
// 40 radio rows, 50 LED buttons, 60 VU meters, 70 tube window (leave gaps for newcomers).
#pragma once

#include "Theme.h"

#include <zkplatform/CoreGraphics.h>

#include <functional>
#include <string>
#include <vector>

namespace zk::tool::sheet {

// Paints one cell's picture into `box` (points, y down) on the current canvas. The theme is
// the product panel's when it is called and is restored afterwards, so a cell may change it.
using Painter = std::function<void(CGRect box)>;

struct Cell {
    std::string caption;
    CGSize size; // drawing area, without the caption
    Painter paint;
    bool newRow = false;     // start a new row before this cell
    int32_t background = -1; // card colour; -1 = the panel's champagne
};

struct Section {
    explicit Section(std::string t) : title(std::move(t)) {}

    std::string title;
    std::vector<Cell> cells;

    Cell& add(std::string caption, CGSize size, Painter paint) {
        cells.push_back({std::move(caption), size, std::move(paint), pendingBreak, -1});
        pendingBreak = false;
        return cells.back();
    }
    // Starts a new row with the next cell added.
    void breakRow() { pendingBreak = true; }
    bool pendingBreak = false;
};

using SectionFactory = std::function<Section()>;

struct SectionRegistration {
    SectionRegistration(int order, SectionFactory factory);
};

// The theme values that the product's panel assigns (the sheet draws everything in them).
ui::Theme productTheme();

// Lays out and paints every registered section into a PNG at `scale` pixels per point. The
// sheet is drawn in strips of rows cut between its cards, so a picture larger than one drawing
// surface can hold is still made. Throws snapshot::SnapshotError (file) or Interrupted.
void renderSheet(const std::string& path, double scale);

} // namespace zk::tool::sheet
