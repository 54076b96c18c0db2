#include "Knob.h"
#include "DrawProbe.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zk::ui {
namespace {

using test::DrawProbe;
using test::ThemeGuard;

constexpr CGPoint kC{60, 60};

bool isRed(Color c) {
    return c.a > 0.5 && c.r > 0.7 && c.g < 0.35 && c.b < 0.35;
}
bool isGreen(Color c) {
    return c.a > 0.5 && c.g > 0.6 && c.r < 0.4 && c.b < 0.4;
}

TEST(KnobAngleTest, ValueMapsOntoTheSweep) {
    struct Case {
        float value;
        double halfSweep, degrees;
    };
    const Case cases[] = {{0, 135, -135},     {0.5f, 135, 0},   {1, 135, 135},     {1.7f, 135, 135},
                          {-0.4f, 135, -135}, {NAN, 135, -135}, {0.25f, 55, -27.5}};
    for (const Case& c : cases)
        EXPECT_NEAR(knobAngle(c.value, c.halfSweep) * 180 / M_PI, c.degrees, 1e-9) << c.value;
}

// The style-5 pointer (a line in the theme's pointer colour) lands on the value's angle.
TEST(KnobTest, Style5PointerFollowsTheValue) {
    ThemeGuard g;
    theme().knobStyle = 5;
    theme().pointer = 0xFF0000;
    struct Case {
        float value;
        double degrees;
    };
    for (const Case& c : {Case{0, -135}, Case{0.5f, 0}, Case{1, 135}, Case{1.7f, 135}}) {
        SCOPED_TRACE(c.value);
        DrawProbe d({120, 120}, 2);
        drawKnob(kC, 29, c.value, nullptr, 135, -1, 11, -1, -1, false);
        const double aw = 0.74 * 29;
        EXPECT_TRUE(isRed(d.onDial(kC, 0.75 * aw, c.degrees)));
        for (double other : {-135.0, -90.0, 0.0, 90.0, 135.0})
            if (std::abs(other - c.degrees) > 1) {
                EXPECT_FALSE(isRed(d.onDial(kC, 0.75 * aw, other))) << other;
            }
    }
}

// Every style draws a value beyond the range exactly as the range's end.
TEST(KnobTest, EveryStyleClampsTheValue) {
    ThemeGuard g;
    for (int style = 0; style <= 11; ++style) {
        SCOPED_TRACE(style);
        theme().knobStyle = style;
        DrawProbe one({120, 120}), over({120, 120}), zero({120, 120}), under({120, 120});
        auto draw = [&](DrawProbe& d, float v) {
            CanvasScope s(d.canvas);
            drawKnob(kC, 30, v, nullptr, 135, 0x3070E0, 11, 0x808080, 0xE07030, false);
        };
        draw(one, 1);
        draw(over, 1.7f);
        draw(zero, 0);
        draw(under, -0.5f);
        EXPECT_TRUE(one.sameAs(over));
        EXPECT_TRUE(zero.sameAs(under));
        EXPECT_FALSE(zero.sameAs(one));
    }
}

TEST(KnobTest, StylesOutsideTheRangeDrawStyleZero) {
    ThemeGuard g;
    theme().knobStyle = 0;
    DrawProbe ref({120, 120});
    drawKnob(kC, 30, 0.3f, nullptr, 135, -1, 11, -1, -1, false);
    for (int style : {12, -1}) {
        theme().knobStyle = style;
        DrawProbe d({120, 120});
        drawKnob(kC, 30, 0.3f, nullptr, 135, -1, 11, -1, -1, false);
        EXPECT_TRUE(d.sameAs(ref)) << style;
    }
}

// The scale alone: a hook that paints the knob keeps the body out of the picture.
struct ScaleCase {
    double r;
    int labels; // -1 = none
    int defaultMarks;
    int minorTicks;
    std::vector<double> marksAt; // degrees
    std::vector<double> minorAt;
};

TEST(KnobScaleTest, MarksAndMinorMarks) {
    ThemeGuard g;
    theme().tick = 0x00FF00;
    knobImageHook() = [](CGPoint, double, float, int) { return true; };
    const ScaleCase cases[] = {
        {29, 7, 11, 4, {-135, -90, -45, 0, 45, 90, 135}, {}},
        {30, 7, 11, 4, {-135, -90, -45, 0, 45, 90, 135}, {-126, -117, -108, -99, 99, 126}},
        {29, -1, 11, 0, {-135, -108, -81, -54, -27, 0, 27, 54, 81, 108, 135}, {}},
        {29, 1, 11, 0, {}, {}},
        {29, -1, 1, 0, {}, {}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " labels " << c.labels);
        theme().minorTicks = c.minorTicks;
        Labels labels;
        for (int i = 0; i < c.labels; ++i)
            labels.push_back(std::to_string(i));
        DrawProbe d({120, 120}, 2);
        drawKnob(kC, c.r, 0.5f, c.labels >= 0 ? &labels : nullptr, 135, -1, c.defaultMarks, -1, -1,
                 false);
        const double r0 = c.r + 3, len = std::max(0.16 * c.r, 3.0);
        for (double deg : c.marksAt)
            EXPECT_TRUE(isGreen(d.onDial(kC, r0 + len * 0.75, deg))) << deg;
        for (double deg : c.minorAt) {
            EXPECT_GT(d.onDial(kC, r0 + len * 0.25, deg).a, 0.4) << deg;
            EXPECT_EQ(d.onDial(kC, r0 + len * 0.85, deg).a, 0) << deg; // half length only
        }
        if (c.marksAt.empty()) {
            EXPECT_TRUE(d.inked(0).empty());
        }
        // Nothing between the marks (the 7-mark gaps, off any minor mark).
        if (c.marksAt.size() == 7 && c.minorAt.empty()) {
            EXPECT_EQ(d.onDial(kC, r0 + len * 0.5, -112.5).a, 0);
        }
    }
}

TEST(KnobScaleTest, LegendsSitOutsideTheMarks) {
    ThemeGuard g;
    theme().tick = 0x00FF00;
    knobImageHook() = [](CGPoint, double, float, int) { return true; };
    const Labels labels{"0", "1", "2", "3", "4", "5", "6"};
    DrawProbe d({120, 120}, 2);
    drawKnob(kC, 29, 0.5f, &labels, 135, -1, 11, -1, -1, false);
    // The top legend ("3") is centred at 32 + 4.64 + 0.95 * 7.5 above the centre.
    const double rl = 32 + 4.64 + 0.95 * 7.5;
    bool inkNearLegend = false;
    for (double dy = -2; dy <= 2; dy += 0.5)
        for (double dx = -2; dx <= 2; dx += 0.5)
            inkNearLegend |= d.at(kC.x + dx, kC.y - rl + dy).a > 0.3;
    EXPECT_TRUE(inkNearLegend);
    EXPECT_EQ(d.at(kC.x, kC.y - rl - 7).a, 0); // nothing beyond it
}

TEST(KnobHookTest, ReceivesTheTravelOnA270DegreeScaleAndSkipsTheBody) {
    ThemeGuard g;
    theme().knobStyle = 5;
    struct Case {
        float value;
        double halfSweep;
        float expected;
    };
    for (const Case& c : {Case{1, 67.5, 0.75f}, Case{1.4f, 135, 1.0f}, Case{-1, 135, 0.0f},
                          Case{0.5f, 100, 0.5f}}) {
        float got = -1;
        int cap = 0;
        knobImageHook() = [&](CGPoint p, double r, float v, int capColor) {
            EXPECT_EQ(p.x, kC.x);
            EXPECT_EQ(r, 29);
            got = v;
            cap = capColor;
            return true;
        };
        DrawProbe d({120, 120});
        drawKnob(kC, 29, c.value, nullptr, c.halfSweep, 0x123456, 11, -1, -1, false);
        EXPECT_FLOAT_EQ(got, c.expected);
        EXPECT_EQ(cap, 0x123456);
        EXPECT_EQ(d.alphaAt(kC.x, kC.y), 0); // no body
    }
    knobImageHook() = [](CGPoint, double, float, int) { return false; };
    DrawProbe d({120, 120});
    drawKnob(kC, 29, 0.5f, nullptr, 135, -1, 11, -1, -1, false);
    EXPECT_GT(d.alphaAt(kC.x, kC.y), 0.99); // declined: the body is drawn
}

TEST(KnobHookTest, Style9DrawsNoScaleAndNeverAsksTheHook) {
    ThemeGuard g;
    theme().knobStyle = 9;
    theme().tick = 0x00FF00;
    bool called = false;
    knobImageHook() = [&](CGPoint, double, float, int) { return called = true; };
    const Labels labels{"0", "1", "2", "3", "4", "5", "6"};
    DrawProbe d({120, 120}, 2);
    drawKnob(kC, 29, 0.7f, &labels, 135, -1, 11, -1, -1, false);
    EXPECT_FALSE(called);
    EXPECT_GT(d.alphaAt(kC.x, kC.y), 0.99);
    for (int y = 0; y < d.bitmap.pixelHeight(); ++y)
        for (int x = 0; x < d.bitmap.pixelWidth(); ++x)
            ASSERT_FALSE(isGreen(d.bitmap.pixel(x, y))) << x << "," << y;
}

// Style-5 value arc in the theme's arc colour, from the start of travel or from twelve o'clock.
TEST(KnobArcTest, ValueArcStartsAtTravelStartOrTop) {
    ThemeGuard g;
    theme().knobStyle = 5;
    theme().arc = 0x00FF00;
    struct Case {
        float value;
        bool bipolar;
        std::vector<double> lit, dark;
    };
    const Case cases[] = {
        {0.5f, false, {-100, -60}, {60, 100}},
        {0.5f, true, {}, {-100, -60, 60, 100}}, // |a - s| = 0: track only
        {1.0f, true, {30, 100}, {-30, -100}},
        {0.0f, true, {-30, -100}, {30, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.bipolar ? " bipolar" : ""));
        DrawProbe d({120, 120}, 2);
        drawKnob(kC, 29, c.value, nullptr, 135, -1, 11, -1, -1, c.bipolar);
        for (double deg : c.lit)
            EXPECT_TRUE(isGreen(d.onDial(kC, 0.88 * 29, deg))) << deg;
        for (double deg : c.dark)
            EXPECT_FALSE(isGreen(d.onDial(kC, 0.88 * 29, deg))) << deg;
    }
    // The track is drawn even when there is no arc to light.
    DrawProbe with({120, 120}), without({120, 120});
    for (auto [probe, arc] : {std::pair{&with, 0x00FF00}, std::pair{&without, -1}}) {
        CanvasScope s(probe->canvas);
        theme().arc = arc;
        drawKnob(kC, 29, 0.5f, nullptr, 135, -1, 11, -1, -1, true);
    }
    EXPECT_FALSE(with.sameAs(without));
}

TEST(KnobArcTest, ArcFromRingTakesTheRingColour) {
    ThemeGuard g;
    theme().knobStyle = 5;
    theme().arc = 0x00FF00;
    theme().arcFromRing = true;
    DrawProbe d({120, 120}, 2);
    drawKnob(kC, 29, 1, nullptr, 135, -1, 11, -1, 0xFF0000, false);
    EXPECT_TRUE(isRed(d.onDial(kC, 0.88 * 29, 90)));
}

// Style 5 pointer forms: coloured line with the pointerLine switch, a lit dot on large knobs.
TEST(KnobTest, Style5PointerForms) {
    ThemeGuard g;
    theme().knobStyle = 5;
    theme().pointer = 0x0000FF;
    const double aw30 = 0.74 * 30;
    {
        theme().pointerLine = true;
        DrawProbe d({120, 120}, 2);
        drawKnob(kC, 30, 0.5f, nullptr, 135, 0xFF0000, 11, -1, -1, false);
        EXPECT_TRUE(isRed(d.onDial(kC, 0.3 * aw30, 0)));                        // line from 0.22 aw
        EXPECT_TRUE(isRed(d.onDial(kC, aw30 - std::max(0.035 * 30, 1.2), 90))); // ring
    }
    {
        theme().pointerLine = false;
        DrawProbe d({120, 120}, 2);
        drawKnob(kC, 30, 0.5f, nullptr, 135, 0xFF0000, 11, -1, -1, false);
        const Color dot = d.onDial(kC, 0.8 * aw30, 0);
        EXPECT_GT(dot.r, 0.8);                            // lit dot
        EXPECT_FALSE(isRed(d.onDial(kC, 0.3 * aw30, 0))); // no line near the centre
    }
    {
        DrawProbe d({120, 120}, 2);
        drawKnob(kC, 29, 0.5f, nullptr, 135, 0xFF0000, 11, -1, -1, false);
        const Color p = d.onDial(kC, 0.75 * 0.74 * 29, 0);
        EXPECT_GT(p.b, 0.8); // small knob: the plain pointer in the theme's colour
        EXPECT_LT(p.r, 0.3);
    }
}

// With a cache, style 5 reuses its rendered static layers; the picture must match the plain
// drawing at any sub-pixel position and density, for each look.
TEST(KnobTest, Style5ReusedBodyMatchesAFreshDrawing) {
    ThemeGuard g;
    theme().knobStyle = 5;
    struct Case {
        CGPoint c;
        double density;
        int face, ring;
    };
    for (const Case& c : {Case{{60, 60}, 1, -1, -1}, Case{{60.3, 59.55}, 2, -1, -1},
                          Case{{60.5, 60.25}, 1.5, 0x803020, 0x2060A0}}) {
        SCOPED_TRACE(testing::Message() << c.c.x << "," << c.c.y << " @" << c.density);
        DrawProbe cached({120, 120}, c.density), fresh({120, 120}, c.density);
        KnobBodyCache bodies;
        for (int i = 0; i < 2; ++i) { // the second draw reuses the body
            CanvasScope s(cached.canvas);
            cached.bitmap.clear();
            drawKnob(c.c, 29, 0.3f, nullptr, 135, -1, 11, c.face, c.ring, false, bodies);
        }
        EXPECT_EQ(bodies.size(), 1u);
        {
            CanvasScope s(fresh.canvas);
            drawKnob(c.c, 29, 0.3f, nullptr, 135, -1, 11, c.face, c.ring, false);
        }
        int worst = 0;
        for (int y = 0; y < cached.bitmap.pixelHeight(); ++y)
            for (int x = 0; x < cached.bitmap.pixelWidth(); ++x) {
                const Color a = cached.bitmap.pixel(x, y), b = fresh.bitmap.pixel(x, y);
                const double d =
                    std::max({std::abs(a.r * a.a - b.r * b.a), std::abs(a.g * a.a - b.g * b.a),
                              std::abs(a.b * a.a - b.b * b.a), std::abs(a.a - b.a)});
                worst = std::max(worst, static_cast<int>(std::lround(d * 255)));
            }
        EXPECT_LE(worst, 8); // sub-pixel rounding and the blur grid's phase, nothing visible
    }
}

// The caller's cache keeps one style-5 body per look and placement, whatever the value; other
// styles leave it alone; it never holds more than its 16 bodies.
TEST(KnobTest, Style5CacheKeepsOneBodyPerLookAndPlacement) {
    ThemeGuard g;
    theme().knobStyle = 5;
    DrawProbe d({200, 200}, 2);
    KnobBodyCache bodies;
    struct Step {
        CGPoint c;
        int face;
        int style;
        size_t bodies; // stored after the draw
    };
    for (const Step& s : {Step{{60, 60}, -1, 5, 1}, Step{{120, 60}, -1, 5, 1},
                          Step{{60.3, 60}, -1, 5, 2}, Step{{60, 60}, 0x803020, 5, 3},
                          Step{{60, 140}, 0x803020, 0, 3}, Step{{60, 140}, 0x803020, 7, 3}}) {
        theme().knobStyle = s.style;
        for (float v : {0.0f, 0.5f, 1.0f})
            drawKnob(s.c, 29, v, nullptr, 135, -1, 11, s.face, -1, false, bodies);
        EXPECT_EQ(bodies.size(), s.bodies) << s.c.x << "," << s.c.y << " style " << s.style;
    }
    theme().knobStyle = 5;
    for (int i = 0; i < 20; ++i)
        drawKnob({60, 60}, 29, 0.5f, nullptr, 135, -1, 11, 0x101010 * i, -1, false, bodies);
    EXPECT_EQ(bodies.size(), 16u);
}

// Grip lines: 60 on small knobs, 110 from radius 30; the bright ones are the even lines.
TEST(KnobTest, Style5GripLineCountFollowsTheRadius) {
    ThemeGuard g;
    theme().knobStyle = 5;
    struct Case {
        double r;
        double onLine, between; // dial angles in degrees, near the upper left where they shine
    };
    for (const Case& c : {Case{29, 312 - 360, 313.5 - 360},
                          Case{30, 96 * 360.0 / 110 - 360, 96 * 360.0 / 110 - 360 - 1.6}}) {
        SCOPED_TRACE(c.r);
        DrawProbe d({120, 120}, 4);
        drawKnob(kC, c.r, 0.5f, nullptr, 135, -1, 11, -1, -1, false);
        EXPECT_GT(d.onDial(kC, 0.9 * c.r, c.onLine).r, d.onDial(kC, 0.9 * c.r, c.between).r + 0.06);
    }
}

// Without a face colour the cap is the solid dark grey under the faint spun texture.
TEST(KnobTest, Style5CapIsSolidUnlessAFaceColourIsGiven) {
    ThemeGuard g;
    theme().knobStyle = 5;
    for (int face : {-1, 0xC03020}) {
        DrawProbe d({120, 120}, 2);
        drawKnob(kC, 29, 0.0f, nullptr, 135, -1, 11, face, -1, false);
        // At dial angle 45° the texture's wedges are at their faintest.
        const Color cap = d.onDial(kC, 0.5 * 0.74 * 29, 45);
        if (face < 0) {
            EXPECT_NEAR(cap.r, 0x26 / 255.0, 0.03);
            EXPECT_NEAR(cap.b, 0x2B / 255.0, 0.03);
        } else {
            EXPECT_GT(cap.r, cap.b + 0.2);
        }
    }
}

TEST(KnobStyleTest, Style7FlutesTurnWithTheValue) {
    ThemeGuard g;
    theme().knobStyle = 7;
    auto drawAt = [](DrawProbe& d, float v) {
        d.canvas.fill(Path::rect(CGRectMake(0, 0, 120, 120)), Color::white());
        drawKnob(kC, 40, v, nullptr, 135, -1, 11, -1, -1, false);
    };
    // At a = 0 a flute peaks at twelve o'clock; at a = 22.5° a valley is there instead.
    DrawProbe peak({120, 120}, 2), valley({120, 120}, 2);
    {
        CanvasScope s(peak.canvas);
        drawAt(peak, 0.5f);
    }
    {
        CanvasScope s(valley.canvas);
        drawAt(valley, 0.5f + 22.5f / 270);
    }
    EXPECT_LT(peak.lumaAt(kC.x, kC.y - 0.96 * 40), 0.3);
    EXPECT_GT(valley.lumaAt(kC.x, kC.y - 0.96 * 40), 0.6);
}

TEST(KnobStyleTest, Style8PointerDependsOnCapBrightness) {
    ThemeGuard g;
    theme().knobStyle = 8;
    // Channel sum 239 gives the light triangle, 240 the thin line over the red lever.
    for (auto [cap, triangle] : {std::pair{0xEF0000, true}, std::pair{0xF00000, false}}) {
        SCOPED_TRACE(cap);
        DrawProbe d({120, 120}, 2);
        drawKnob(kC, 40, 0.5f, nullptr, 135, cap, 11, -1, -1, false);
        const Color off = d.at(kC.x + 0.1 * 40, kC.y - 0.56 * 40); // inside the triangle only
        EXPECT_EQ(off.g > 0.8, triangle);
        EXPECT_GT(d.at(kC.x, kC.y - 0.7 * 40).g, 0.8); // both have ink on the axis
    }
}

TEST(TrimPotTest, SlotFollowsTheValue) {
    ThemeGuard g;
    struct Case {
        float value;
        double degrees;
    };
    for (const Case& c : {Case{0, -135}, Case{0.5f, 0}, Case{1, 135}, Case{2, 135}}) {
        SCOPED_TRACE(c.value);
        DrawProbe d({120, 120}, 2);
        drawTrimPot(kC, 12, c.value);
        EXPECT_LT(d.onDial(kC, 0.6 * 12, c.degrees).r, 0.25);       // slot
        EXPECT_LT(d.onDial(kC, 0.6 * 12, c.degrees + 180).r, 0.25); // through the centre
        EXPECT_GT(d.onDial(kC, 0.6 * 12, c.degrees + 90).r, 0.45);  // bright body across
    }
    DrawProbe d({120, 120}, 2);
    theme().silk = 0x00FF00;
    drawTrimPot(kC, 12, 0.5f);
    for (int i = 0; i <= 10; ++i)
        EXPECT_TRUE(isGreen(d.onDial(kC, 12 + 4.25, 27.0 * i - 135))) << i;
}

} // namespace
} // namespace zk::ui
