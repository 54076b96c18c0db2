// Toggle, rotary selector and radio row: lever and pointer positions, legend emphasis and
// sizes, button placement, lighting and the image hook, probed in rendered pixels.
#include "RadioRow.h"
#include "RendererProbe.h"
#include "Selector.h"
#include "Toggle.h"

#include <vector>

namespace zk::ui::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
const CGPoint kCentre{60, 60};

Probe canvas120() {
    return Probe(CGSizeMake(120, 120), 8);
}

CGRect around(CGPoint p, double halfW, double halfH) {
    return CGRectMake(p.x - halfW, p.y - halfH, 2 * halfW, 2 * halfH);
}

using Toggle = RendererTest;

TEST_F(Toggle, LeverPointsDownWhenOn) {
    for (double s : {1.0, 1.5}) {
        for (bool on : {false, true}) {
            SCOPED_TRACE(testing::Message() << "s " << s << " on " << on);
            Probe p = canvas120();
            p.draw([&] { drawToggle(kCentre, on, "", "", s); });
            const CGPoint tip{kCentre.x, kCentre.y + (on ? 18 : -18) * s};
            const CGPoint away{kCentre.x, kCentre.y - (on ? 18 : -18) * s};
            EXPECT_GT(luminance(p.at(tip)), 0.5); // the bright ball
            EXPECT_LT(p.at(away).a, 0.15);        // nothing but a trace of shadow
        }
    }
}

TEST_F(Toggle, LegendOfTheLeverSideIsFullAndBold) {
    const CGRect up = around({kCentre.x, kCentre.y - 30}, 25, 8);
    const CGRect down = around({kCentre.x, kCentre.y + 30}, 25, 8);
    Probe off = canvas120(), on = canvas120();
    off.draw([] { drawToggle(kCentre, false, "MMM", "MMM", 1); });
    on.draw([] { drawToggle(kCentre, true, "MMM", "MMM", 1); });
    EXPECT_NEAR(off.maxAlpha(up), 1.0, 0.02);
    EXPECT_NEAR(off.maxAlpha(down), 0.5, 0.02);
    EXPECT_NEAR(on.maxAlpha(up), 0.5, 0.02);
    EXPECT_NEAR(on.maxAlpha(down), 1.0, 0.02);
    // Bold sets the emphasised legend wider than the same word in regular weight.
    EXPECT_GT(off.inkBox(up).size.width, on.inkBox(up).size.width + 0.3);
    EXPECT_GT(on.inkBox(down).size.width, off.inkBox(down).size.width + 0.3);
}

TEST_F(Toggle, LegendsNeverShrinkBelowTheFloorSize) {
    auto legendHeight = [](double s) {
        Probe p = canvas120();
        // Lever down, so only the (dimmed) upper legend lies above the bushing.
        p.draw([&] { drawToggle(kCentre, true, "HX", "", s); });
        return p.inkBox(around({kCentre.x, kCentre.y - 30 * s}, 20, 6), 0.2).size.height;
    };
    const double floor = legendHeight(0.85);
    EXPECT_NEAR(legendHeight(0.5), floor, 0.15);
    EXPECT_GT(legendHeight(1.2), floor * 1.3);
}

using Selector = RendererTest;

// Angle (degrees from twelve o'clock, clockwise) of the middle of the brightest stroke that
// crosses the circle of radius rho.
double brightestAngle(const Probe& p, CGPoint c, double rho) {
    std::vector<std::pair<double, double>> samples; // angle, luminance
    double best = 0;
    for (double deg = -180; deg < 180; deg += 0.25) {
        const double a = deg * kPi / 180;
        const double l = luminance(p.at({c.x + rho * std::sin(a), c.y - rho * std::cos(a)}));
        samples.emplace_back(deg, l);
        best = std::max(best, l);
    }
    double sum = 0;
    int count = 0;
    for (const auto& [deg, l] : samples)
        if (l >= 0.97 * best) sum += deg, ++count;
    return sum / count;
}

TEST_F(Selector, PointerFollowsTheIndexOverTheSweep) {
    struct Case {
        int n, index;
        double halfSweep, deg;
    } cases[] = {
        {2, 0, 55, -55},  {2, 1, 55, 55}, {1, 0, 55, -55},  {5, 2, 55, 0},   {5, 4, 55, 55},
        {5, 5, 55, 82.5}, {3, 1, 90, 0},  {4, 1, 120, -40}, {0, 0, 55, -55}, {5, -1, 55, -82.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " labels, index " << c.index);
        Labels labels(static_cast<size_t>(c.n), "");
        Probe p = canvas120();
        p.draw([&] { drawSelector(kCentre, 20, c.index, &labels, c.halfSweep); });
        EXPECT_NEAR(brightestAngle(p, kCentre, 12), c.deg, 1.0);
        EXPECT_NEAR(selectorAngle(c.index, c.n, c.halfSweep), c.deg * kPi / 180, 1e-12);
    }
}

TEST_F(Selector, OnlyTheChosenLegendIsEmphasised) {
    const Labels labels{"LO", "MID", "HI"};
    const double r = 20, dist = r + 7 + 8.5;
    for (int index : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "index " << index);
        Probe p = canvas120();
        p.draw([&] { drawSelector(kCentre, r, index, &labels, 55); });
        for (int i = 0; i < 3; ++i) {
            const double a = selectorAngle(i, 3, 55);
            const CGPoint at{kCentre.x + dist * std::sin(a), kCentre.y - dist * std::cos(a)};
            EXPECT_NEAR(p.maxAlpha(around(at, 7, 4)), i == index ? 1.0 : 0.5, 0.02) << i;
        }
    }
}

TEST_F(Selector, LegendSizeStepsUpAtRadiusFourteen) {
    auto legendHeight = [](double r) {
        const Labels one{"8"};
        Probe p = canvas120();
        p.draw([&] { drawSelector(kCentre, r, 1, &one, 0); }); // legend straight up
        return p.inkBox(around({kCentre.x, kCentre.y - r - 7 - 8}, 6, 6), 0.2).size.height;
    };
    EXPECT_NEAR(legendHeight(14) / legendHeight(13.9), 8.5 / 7.5, 0.04);
}

using RadioRow = RendererTest;

// Centres of the opaque runs (button bodies) along a line through the row.
std::vector<double> buttonCentres(const Probe& p, CGPoint from, CGPoint to) {
    std::vector<double> centres;
    const double len = std::hypot(to.x - from.x, to.y - from.y);
    const double step = 1 / p.density();
    double start = -1;
    for (double t = 0; t <= len; t += step) {
        const CGPoint q{from.x + (to.x - from.x) * t / len, from.y + (to.y - from.y) * t / len};
        const bool inside = p.at(q).a > 0.95;
        if (inside && start < 0) start = t;
        if (!inside && start >= 0) {
            centres.push_back((start + t - step) / 2);
            start = -1;
        }
    }
    return centres;
}

TEST_F(RadioRow, ButtonsAreCentredAsAGroup) {
    struct Case {
        int n;
        bool vertical;
        double s, widthFactor;
        std::vector<double> offsets; // from the centre along the row
    } cases[] = {
        {3, false, 1, 1, {-34, 0, 34}}, {2, false, 1, 1.5, {-25.5, 25.5}},
        {3, true, 1, 1, {-24, 0, 24}},  {4, true, 0.8, 1, {-28.8, -9.6, 9.6, 28.8}},
        {1, false, 1, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " buttons, vertical " << c.vertical);
        const Labels labels(static_cast<size_t>(c.n), "");
        Probe p(CGSizeMake(160, 160), 8);
        const CGPoint centre{80, 80};
        p.draw([&] { drawRadioRow(centre, -1, &labels, false, c.vertical, c.s, c.widthFactor); });
        // Along the row, off the legends and inside the buttons' short side.
        const double across = 5 * c.s;
        const std::vector<double> found =
            c.vertical ? buttonCentres(p, {centre.x - across, 0}, {centre.x - across, 160})
                       : buttonCentres(p, {0, centre.y - across}, {160, centre.y - across});
        ASSERT_EQ(found.size(), c.offsets.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i] - 80, c.offsets[i], 0.2) << i;
    }
}

TEST_F(RadioRow, SelectionLightsOneButtonOrAll) {
    theme().led = 0xFF3000;
    struct Case {
        Labels labels;
        bool lastLightsAll;
        int selected;
        std::vector<bool> lit;
    } cases[] = {
        {{"A", "B", "ALL"}, true, 2, {true, true, true}},
        {{"A", "B", "ALL"}, true, 1, {false, true, false}},
        {{"A", "B", "C"}, false, 2, {false, false, true}},
        {{"A", "B", "C"}, false, 7, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected);
        Probe p(CGSizeMake(160, 60), 8);
        p.draw([&] {
            drawRadioRow({80, 30}, c.selected, &c.labels, c.lastLightsAll, false, 1, 1);
        });
        for (size_t i = 0; i < c.lit.size(); ++i) {
            const CGPoint bc{80 + (static_cast<double>(i) - 1) * 34, 30};
            const Color face = p.at({bc.x - 11, bc.y - 6});
            EXPECT_EQ(face.r - face.b > 0.3, c.lit[i]) << i;
            // Lit legends are near black; unlit ones in silk, the brightest thing there.
            double darkest = 2, brightest = -1;
            Color dark{}, bright{};
            p.forEach(around(bc, 8, 4), [&](Color px) {
                if (luminance(px) < darkest) darkest = luminance(px), dark = px;
                if (luminance(px) > brightest) brightest = luminance(px), bright = px;
            });
            if (c.lit[i])
                EXPECT_TRUE(sameColor(dark, rgb(0x101010), 4)) << i;
            else
                EXPECT_TRUE(sameColor(bright, rgb(theme().silk), 4)) << i;
        }
    }
}

TEST_F(RadioRow, UnlitLegendsTakeTheRadioLabelColour) {
    theme().radioLabel = 0x30E040;
    const Labels labels{"M", "M"};
    Probe p(CGSizeMake(160, 60), 8);
    p.draw([&] { drawRadioRow({80, 30}, 0, &labels, false, false, 1, 1); });
    double best = -1;
    Color green{};
    p.forEach(around({97, 30}, 8, 4), [&](Color px) {
        if (px.g - px.r > best) best = px.g - px.r, green = px;
    });
    EXPECT_TRUE(sameColor(green, rgb(0x30E040), 4));
}

TEST_F(RadioRow, HookThatPaintsEveryButtonLeavesTheRowToIt) {
    struct Call {
        CGRect rect;
        bool lit;
        std::string label;
        double s;
    };
    std::vector<Call> calls;
    for (bool handled : {true, false}) {
        SCOPED_TRACE(testing::Message() << "hook returns " << handled);
        calls.clear();
        buttonImageHook() = [&](CGRect r, bool lit, std::string_view label, double s) {
            calls.push_back({r, lit, std::string(label), s});
            return handled;
        };
        const Labels labels{"A", "B", "ALL"};
        Probe p(CGSizeMake(160, 80), 4);
        p.draw([&] { drawRadioRow({80, 40}, 2, &labels, true, false, 2, 1); });
        EXPECT_EQ(p.blank(CGRectMake(0, 0, 160, 80)), handled);
        ASSERT_EQ(calls.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const double cx = 80 + (static_cast<double>(i) - 1) * 68;
            EXPECT_NEAR(calls[i].rect.origin.x, cx - 28, 1e-9);
            EXPECT_NEAR(calls[i].rect.origin.y, 40 - 18, 1e-9);
            EXPECT_NEAR(calls[i].rect.size.width, 56, 1e-9);
            EXPECT_NEAR(calls[i].rect.size.height, 36, 1e-9);
            EXPECT_TRUE(calls[i].lit);
            EXPECT_EQ(calls[i].label, labels[i]);
            EXPECT_EQ(calls[i].s, 2);
        }
    }
}

TEST_F(RadioRow, NoLabelsDrawNothing) {
    const Labels none;
    Probe p(CGSizeMake(60, 60), 2);
    p.draw([&] {
        drawRadioRow({30, 30}, 0, &none, true, false, 1, 1);
        drawRadioRow({30, 30}, 0, nullptr, false, true, 1, 1);
    });
    EXPECT_TRUE(p.blank(CGRectMake(0, 0, 60, 60)));
}

} // namespace
} // namespace zk::ui::test
