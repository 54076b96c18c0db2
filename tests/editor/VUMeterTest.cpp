// The VU meter: deflection laws, the needle where the dial says, colours per dial, the three-
// stroke needle and the shield outline, probed in rendered pixels.
#include "VUMeter.h"
#include "RendererProbe.h"

#include <limits>

namespace zk::ui::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The panel's meter rectangle, moved into a small bitmap.
const CGRect kMeter = CGRectMake(6, 6, 126, 66);

// Dial geometry of a dark-frame meter in r, from its 156-unit grid.
struct DialGeometry {
    double u;
    CGRect face;
    CGPoint pivot;
    double R;

    explicit DialGeometry(CGRect r) : u(r.size.height / 156) {
        face = CGRectInset(r, 8 * u, 8 * u);
        pivot = {CGRectGetMidX(face), face.origin.y + 1.32 * face.size.height};
        R = 1.02 * face.size.height;
    }
    CGPoint at(double rho, double deg) const {
        return {pivot.x + rho * std::sin(deg * kPi / 180),
                pivot.y - rho * std::cos(deg * kPi / 180)};
    }
};

Probe drawMeter(float value, const VUStyle& style, double density = 8) {
    Probe p(CGSizeMake(140, 84), density);
    p.draw([&] { drawVU(kMeter, value, style); });
    return p;
}

// Angle (degrees) of the brightest pixel on an arc of radius rho around the pivot.
double brightestAngle(const Probe& p, const DialGeometry& g, double rho) {
    double best = -1, bestDeg = 0;
    for (double deg = -50; deg <= 50; deg += 0.05) {
        const double l = luminance(p.at(g.at(rho, deg)));
        if (l > best) best = l, bestDeg = deg;
    }
    return bestDeg;
}

TEST(VUMeter, DeflectionFollowsEachLawAndRestsJustPastTheEnds) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float db;
        bool dbScale;
        float m;
    } cases[] = {
        {-20, false, 0.0f},
        {0, false, 0.9f / 1.3125376f},
        {3, false, 1.0f},
        {6, false, 1.04f},    // pinned right
        {-40, false, -0.03f}, // pinned left
        {-20, true, 0.0f},
        {-10, true, 0.5f},
        {0, true, 1.0f},
        {3, true, 1.025f}, // the dB law stops half a dB over
        {-21.5f, true, -0.03f},
        {std::numeric_limits<float>::quiet_NaN(), false, -0.03f},
        {std::numeric_limits<float>::quiet_NaN(), true, -0.03f},
        {inf, false, 1.04f},
        {-inf, false, -0.03f},
        {-inf, true, -0.03f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.db << " dB, dbScale " << c.dbScale);
        EXPECT_NEAR(vuDeflection(c.db, c.dbScale), c.m, 2e-6f);
        EXPECT_NEAR(vuNeedleAngle(c.db, c.dbScale), (78.0 * c.m - 39.0) * kPi / 180, 1e-5);
    }
}

// The needle is found in the pixels where the panel's dial geometry puts it.
TEST(VUMeter, NeedleStandsAtTheLevelsAngle) {
    const DialGeometry g(kMeter);
    struct Case {
        float db;
        bool dbScale;
        double deg;
    } cases[] = {
        {-20, false, -39.0},
        {0, false, 78.0 * 0.9 / 1.3125376 - 39.0}, // about 14.5
        {3, false, 39.0},
        {6, false, 1.04 * 78 - 39},
        {-40, false, -0.03 * 78 - 39},
        {-10, true, 0.0},
        {0, true, 39.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.db << " dB, dbScale " << c.dbScale);
        VUStyle style; // the panel's: black dial, light needle
        style.dbScale = c.dbScale;
        const Probe p = drawMeter(c.db, style);
        EXPECT_NEAR(brightestAngle(p, g, 0.8 * g.R), c.deg, 0.4);
    }
}

TEST(VUMeter, DialChoosesNeedleAndRedSectionColours) {
    const DialGeometry g(kMeter);
    const double zeroDeg = 78.0 * 0.9 / 1.3125376 - 39.0;
    const double plusOneAndHalfDeg = (78.0 * (std::pow(10.0, 1.5 / 20) - 0.1) / 1.3125376) - 39.0;
    struct Case {
        int32_t face;
        int32_t needle;
        int32_t red;
    } cases[] = {
        {5, 0xF4EEE2, 0xFF5A48}, {6, 0xF4EEE2, 0xFFD27A}, {7, 0xF4EEE2, 0xB02A20},
        {1, 0x111111, 0xC0352A}, {3, 0x111111, 0xC0352A}, {0, 0x111111, 0xC0352A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face);
        VUStyle style;
        style.face = c.face;
        const Probe p = drawMeter(0, style);
        EXPECT_TRUE(sameColor(p.at(g.at(0.8 * g.R, zeroDeg)), rgb(c.needle), 4));
        EXPECT_TRUE(sameColor(p.at(g.at(g.R + 2 * g.u, plusOneAndHalfDeg)), rgb(c.red), 6));
    }
}

TEST(VUMeter, NeedleColourDrawsThreeStrokesWithTheDefaultAccent) {
    const DialGeometry g(kMeter);
    const double deg = 78.0 * 0.9 / 1.3125376 - 39.0;
    VUStyle style;
    style.face = 1;
    style.needleColor = 0x2040C0;
    const Probe p = drawMeter(0, style);
    EXPECT_TRUE(sameColor(p.at(g.at(0.85 * g.R, deg)), rgb(0x2040C0), 4));
    EXPECT_TRUE(sameColor(p.at(g.at(0.5 * g.R, deg)), rgb(0xB8261C), 4));
    // The dark under-stroke shows either side of the coloured one (2.6u against 1.6u wide).
    const double side = 0.5 * 2.1 * g.u / (0.85 * g.R) * 180 / kPi;
    EXPECT_LT(luminance(p.at(g.at(0.85 * g.R, deg + side))), 0.75);
}

TEST(VUMeter, SubtitleSitsUnderTheTitleByItsLength) {
    // Four characters sit 0.85 title sizes under the title, five or more 1.08.
    const DialGeometry g(kMeter);
    const double yt = g.face.origin.y + g.face.size.height * (1 - 0.34);
    for (const auto& [subtitle, k] : {std::pair{"HARM", 0.85}, std::pair{"HARMS", 1.08}}) {
        SCOPED_TRACE(subtitle);
        VUStyle style;
        style.title = "";
        style.subtitle = subtitle;
        const Probe p = drawMeter(-60, style); // needle far left, clear of the probe
        const CGRect box = p.box(CGRectMake(g.pivot.x - 8, yt, 16, g.face.size.height * 0.34),
                                 [](Color c) { return luminance(c) > 0.3; });
        ASSERT_GT(box.size.height, 0);
        EXPECT_NEAR(CGRectGetMidY(box), yt + 13 * k * g.u, 0.5);
    }
}

// With a cache, the dial under the needle is reused between draws; the picture must match the
// plain drawing at any sub-pixel position and density, for every frame and glow.
TEST(VUMeter, ReusedDialMatchesAFreshDrawing) {
    struct Case {
        CGRect r;
        double density;
        int32_t bezel, face;
    } cases[] = {
        {{{6, 6}, {126, 66}}, 1, 2, 5},
        {{{6.3, 5.55}, {126, 66}}, 2, 3, 3},
        {{{10.5, 8.25}, {100, 52}}, 1.5, 4, 4},
        {{{6, 6}, {126, 66}}, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bezel " << c.bezel << " @" << c.density);
        VUStyle style;
        style.bezel = c.bezel;
        style.face = c.face;
        Probe reused(CGSizeMake(150, 90), c.density), fresh(CGSizeMake(150, 90), c.density);
        VUDialCache dials;
        for (float db : {-20.0f, 1.0f}) { // the second draw reuses the dial
            reused.bitmap.clear();
            reused.draw([&] { drawVU(c.r, db, style, dials); });
        }
        EXPECT_EQ(dials.size(), 1u);
        fresh.draw([&] { drawVU(c.r, 1.0f, style); });
        EXPECT_LE(worstDifference(reused.bitmap, fresh.bitmap),
                  2); // the 8-bit rounding of compositing the group
    }
}

TEST(VUMeter, ShieldOutlineRoundsTheTopAndChamfersTheBottom) {
    const CGRect r = CGRectMake(10, 10, 100, 60);
    Probe p(CGSizeMake(120, 80), 4);
    p.draw([&] { cg().fill(shieldPath(r, 10, 16, 20), Color::black()); });
    struct Case {
        CGPoint point;
        bool inside;
    } cases[] = {
        {{60, 40}, true},                           // middle
        {{60, 10.3}, true},                         // top edge
        {{10.3, 10.3}, false},                      // rounded top-left corner
        {{109.7, 10.3}, false},                     // rounded top-right corner
        {{109.7, 45}, true},                        // right edge above the chamfer
        {{109.5, 69.5}, false},                     // chamfered corner
        {{10.5, 69.5}, false},  {{60, 69.7}, true}, // bottom edge between the chamfers
        {{104, 60}, false}, // outside the chamfer line from (110, 50) to (94, 70)
        {{98, 60}, true},   // inside it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(p.at(c.point).a > 0.5, c.inside);
    }
}

} // namespace
} // namespace zk::ui::test
