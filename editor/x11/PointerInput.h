// What the window system leaves to the view: counting clicks, and turning smooth-scrolling
// valuators into scroll deltas. Plain state machines, so they are tested without a display.
#pragma once

#include <cstdint>
#include <vector>

namespace zk::x11 {

// Consecutive presses close in time and place make a double (triple...) click.
class ClickCounter {
public:
    static constexpr uint32_t kIntervalMs = 400; // longest gap between presses of one series
    static constexpr double kDistance = 5;       // farthest press from the first, device pixels

    // The click count of a press at server time `timeMs` (wraps every 49.7 days) and (x, y).
    int press(uint32_t timeMs, double x, double y);

private:
    int count_ = 0;
    uint32_t lastTime_ = 0;
    double firstX_ = 0, firstY_ = 0;
};

// Smooth scrolling: a device reports scroll axes as valuators with an increment (the distance
// of one wheel notch). The view gets scrollingDeltaY-like units, ten per notch, scaled by 0.1
// as precise deltas are: one notch of smooth scrolling moves a control as far as one line of
// a plain wheel. Positive deltas raise the value (scrolling up).
class SmoothScroll {
public:
    struct Axis {
        int number = 0;       // valuator index
        double increment = 0; // one notch; negative when the device scrolls inverted
        bool vertical = true;
    };
    static constexpr double kUnitsPerNotch = 10;
    static constexpr double kPreciseFactor = 0.1;

    // The scroll axes of a device; forgets its last positions.
    void setAxes(int device, std::vector<Axis> axes);
    bool knows(int device) const;
    void forgetDevice(int device);
    // Forgets every position (the pointer entered the window, a device changed): the next
    // report of each axis only sets its starting point.
    void resetPositions();
    // A new valuator position. Returns the delta for the controller, 0 for a horizontal axis,
    // an axis not known as scrolling, or the first position after a reset.
    double motion(int device, int valuator, double value);

private:
    struct Entry {
        int device;
        Axis axis;
        double last = 0;
        bool hasLast = false;
    };
    std::vector<Entry> entries_;
};

} // namespace zk::x11
