// Pieces of rack-panel artwork shared by panel faces: a brushed-metal plate and a slotted screw.
// Stateless painters into the current canvas, in panel points (y down).
#pragma once

#include "Canvas.h"

#include <cstdint>

namespace zk::ui {

namespace rack {

// One horizontal streak of the brushed finish.
struct Streak {
    double y;     // centre line
    bool white;   // white, else black
    double alpha; // opacity of the streak
};

// The streaks of a plate covering r, one per 0.75 points from r.y + 0.5 while inside r, drawn
// from a 32-bit xorshift seeded with `seed`: the same sequence for the same seed, always.
class BrushStreaks {
public:
    BrushStreaks(CGRect r, uint32_t seed, double amount);
    // The next streak, or false after the last one.
    bool next(Streak& out);

private:
    double top_, bottom_;
    double amount_;
    uint32_t x_;
    int index_ = 0;
};

// Fills `path` with a brushed finish over r: a vertical gradient colorA (bottom), colorB,
// colorC (top), the streaks of `seed` and a faint sheen; `amount` scales streaks and sheen.
void brushedPlate(const Path& path, CGRect r, int32_t colorA, int32_t colorB, int32_t colorC,
                  uint32_t seed, double amount);

} // namespace rack

// A slotted screw head of radius r at c, lit from one side, its slot slightly tilted.
void drawScrew(CGPoint c, double r);

} // namespace zk::ui
