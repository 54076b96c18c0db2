// The view's window-system-free parts: click counting, smooth-scroll deltas, backing scale.
#include "PointerInput.h"
#include "DisplayScale.h"

#include <gtest/gtest.h>

#include <optional>

namespace zk::x11 {
namespace {

TEST(ClickCounter, CountsPressesCloseInTimeAndPlace) {
    struct Press {
        uint32_t time;
        double x, y;
        int count;
    };
    const Press presses[] = {
        {1000, 10, 10, 1},      {1200, 11, 12, 2},      // a double click
        {1600, 12, 10, 3},                              // 400 ms later still counts: a triple
        {2001, 12, 10, 1},                              // 401 ms is too slow
        {2100, 16, 13, 2},                              // exactly 5 px from the series' first press
        {2200, 17.1, 10, 1},                            // 5.1 px from it starts again
        {0xFFFFFF00u, 0, 0, 1}, {0x00000010u, 0, 0, 2}, // across the 32-bit wrap of server time
    };
    ClickCounter counter;
    for (const Press& p : presses)
        EXPECT_EQ(counter.press(p.time, p.x, p.y), p.count) << "press at " << p.time;
}

TEST(SmoothScroll, OneNotchOfAnyDeviceMovesLikeOneWheelLine) {
    SmoothScroll scroll;
    scroll.setAxes(2, {{2, 120.0, true}, {3, 120.0, false}});
    scroll.setAxes(5, {{3, -1.0, true}}); // an inverted device with unit increments
    struct Step {
        int device, valuator;
        double value, delta;
    };
    const Step steps[] = {
        {2, 2, 1000, 0},   // the first position only anchors
        {2, 2, 880, 1.0},  // one notch up: as a wheel line
        {2, 2, 892, -0.1}, // a tenth of a notch down: ten precise units, scaled by 0.1
        {2, 3, 0, 0},      // horizontal axis: anchors
        {2, 3, 500, 0},    // and never scrolls
        {2, 7, 1, 0},      // not a scroll valuator
        {5, 3, 10, 0},     {5, 3, 12, 2.0}, // inverted: growing values scroll up
        {9, 2, 10, 0},                      // unknown device
    };
    for (const Step& s : steps)
        EXPECT_DOUBLE_EQ(scroll.motion(s.device, s.valuator, s.value), s.delta)
            << "device " << s.device << " valuator " << s.valuator << " at " << s.value;

    scroll.resetPositions(); // the pointer left and came back: no jump
    EXPECT_EQ(scroll.motion(2, 2, 0), 0);
    EXPECT_DOUBLE_EQ(scroll.motion(2, 2, 120), -1.0);
    scroll.forgetDevice(2);
    EXPECT_FALSE(scroll.knows(2));
    EXPECT_EQ(scroll.motion(2, 2, 0), 0);
}

TEST(DisplayScale, OverrideAndResources) {
    const std::pair<const char*, std::optional<double>> overrides[] = {
        {"1", 1.0},   {"2", 2.0},   {" 1.5 ", 1.5}, {"0.5", 0.5}, {"4", 4.0},
        {"0.49", {}}, {"4.01", {}}, {"", {}},       {"two", {}},  {"2x", {}},
        {"nan", {}},  {"inf", {}},  {nullptr, {}},
    };
    for (const auto& [text, want] : overrides)
        EXPECT_EQ(backingScaleOverride(text), want) << (text ? text : "(unset)");

    const std::pair<const char*, double> resources[] = {
        {"Xft.dpi:\t192\n", 2.0},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
        {"Xft.dpi: 96", 1.0},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0}, // the last entry wins
        {"", 1.0},
        {"Xcursor.size:\t48\n", 1.0},
        {"Xft.dpi:\tlots\n", 1.0},
        {"Xft.dpi:\t-96\n", 1.0},
        {"Xft.dpi:\t9600\n", 4.0}, // limited
        {"*dpi:\t192\n", 1.0},     // only the exact resource counts
    };
    for (const auto& [text, want] : resources)
        EXPECT_DOUBLE_EQ(backingScaleFromResources(text), want) << text;
}

} // namespace
} // namespace zk::x11
