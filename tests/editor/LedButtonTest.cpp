// LED button looks: every style draws and differs lit from unlit, unknown styles fall back,
// the glow switch, the style-3 border, the style-5 sliding light and the image hook.
#include "LedButton.h"
#include "RendererProbe.h"

namespace zk::ui::test {
namespace {

const CGPoint kCentre{60, 50};

using LedButton = RendererTest;

Probe drawButton(bool lit, double s = 1, std::string_view label = "PWR") {
    Probe p(CGSizeMake(140, 100), 4);
    p.draw([&] { drawLedButton(kCentre, lit, label, s); });
    return p;
}

bool samePixels(const Probe& a, const Probe& b) {
    for (int y = 0; y < a.bitmap.pixelHeight(); ++y)
        for (int x = 0; x < a.bitmap.pixelWidth(); ++x) {
            const Color p = a.bitmap.pixel(x, y), q = b.bitmap.pixel(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
        }
    return true;
}

TEST_F(LedButton, EveryStyleShowsItsStateAndUnknownStylesDrawTheKey) {
    theme().buttonStyle = 0;
    const Probe keyLit = drawButton(true), keyUnlit = drawButton(false);
    for (int style = -1; style <= 8; ++style) {
        SCOPED_TRACE(testing::Message() << "style " << style);
        theme().buttonStyle = style;
        const Probe lit = drawButton(true), unlit = drawButton(false);
        EXPECT_FALSE(lit.blank(CGRectMake(0, 0, 140, 100)));
        EXPECT_FALSE(samePixels(lit, unlit));
        const bool known = style >= 0 && style <= 6;
        if (!known) {
            EXPECT_TRUE(samePixels(lit, keyLit));
            EXPECT_TRUE(samePixels(unlit, keyUnlit));
        } else if (style != 0) {
            EXPECT_FALSE(samePixels(lit, keyLit));
        }
    }
}

TEST_F(LedButton, RoundButtonGlowsOnlyWhenTheThemeSaysSo) {
    theme().buttonStyle = 1;
    theme().led = 0xFF5A2A;
    // Just outside the housing (radius 20), above it, where no drop shadow reaches.
    const CGPoint outside{kCentre.x, kCentre.y - 22.5};
    for (bool glow : {true, false}) {
        SCOPED_TRACE(testing::Message() << "ledGlow " << glow);
        theme().ledGlow = glow;
        const Color c = drawButton(true).at(outside);
        EXPECT_EQ(c.a > 0.05 && c.r > 0.6, glow);
    }
}

TEST_F(LedButton, BorderedKeyTakesTheBorderColour) {
    theme().buttonStyle = 3;
    const double s = 2;
    const double top = kCentre.y - 10 * s; // the key's top edge
    struct Case {
        int32_t border;
        bool redOutside; // 3.2 wide reaches 1.6 out; 0.8 wide reaches 0.4
    } cases[] = {{0xFF0000, true}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "border " << c.border);
        ledBorderColor() = c.border;
        const Probe p = drawButton(false, s);
        const Color edge = p.at({kCentre.x, top});
        const Color out = p.at({kCentre.x, top - 1.2});
        if (c.border >= 0) {
            EXPECT_TRUE(sameColor(edge, rgb(c.border), 3));
            EXPECT_TRUE(sameColor(out, rgb(c.border), 3));
            EXPECT_GT(out.a, 0.9);
        } else {
            EXPECT_LT(luminance(edge), 0.12); // black at 0.55 over the key's top colour
            EXPECT_LT(out.a, 0.1);
        }
    }
}

TEST_F(LedButton, PillLightSlidesRightWhenLit) {
    theme().buttonStyle = 5;
    const Color led = rgb(theme().led);
    const double s = 1.5;
    const CGPoint left{kCentre.x - 9 * s, kCentre.y}, right{kCentre.x + 9 * s, kCentre.y};
    const Probe lit = drawButton(true, s), unlit = drawButton(false, s);
    // Where the light is not, the pill's own fill shows.
    EXPECT_TRUE(sameColor(lit.at(left), led.blended(0.5, Color::black()), 2));
    EXPECT_TRUE(sameColor(unlit.at(right), rgb(theme().buttonBottom), 2));
    // The light: a vertical gradient, about halfway between its two colours at the centre.
    EXPECT_TRUE(sameColor(lit.at(right), led.blended(0.35 / 2, Color::white()), 8));
    EXPECT_TRUE(sameColor(unlit.at(left), rgb(0x5A6068).blended(0.5, rgb(0x3E434A)), 8));
}

TEST_F(LedButton, PillLegendStartsRightOfThePill) {
    theme().buttonStyle = 5;
    for (double s : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "s " << s);
        const Probe p = drawButton(true, s, "I");
        const CGRect ink = p.inkBox(CGRectMake(kCentre.x + 20 * s, 0, 140, 100));
        ASSERT_GT(ink.size.width, 0);
        EXPECT_NEAR(ink.origin.x, kCentre.x + 29 * s, 1.5); // left side bearing only
        EXPECT_NEAR(CGRectGetMidY(ink), kCentre.y, 1.0);
    }
}

TEST_F(LedButton, HookThatPaintsLeavesOnlyTheLegend) {
    theme().buttonStyle = 1;
    const double s = 1.5;
    CGRect seen{};
    std::string legend = "unset";
    buttonImageHook() = [&](CGRect r, bool, std::string_view label, double) {
        seen = r;
        legend = label;
        return true;
    };
    const Probe p = drawButton(true, s, "PWR");
    EXPECT_NEAR(seen.origin.x, kCentre.x - 16 * s, 1e-9);
    EXPECT_NEAR(seen.origin.y, kCentre.y - 10 * s, 1e-9);
    EXPECT_NEAR(seen.size.width, 32 * s, 1e-9);
    EXPECT_NEAR(seen.size.height, 20 * s, 1e-9);
    EXPECT_EQ(legend, ""); // the hook gets no legend
    EXPECT_TRUE(p.blank(CGRectMake(0, 0, 140, kCentre.y + 10 * s)));
    const CGRect ink = p.inkBox(CGRectMake(0, 0, 140, 100));
    EXPECT_NEAR(CGRectGetMidX(ink), kCentre.x, 0.6);
    EXPECT_NEAR(CGRectGetMidY(ink), kCentre.y + 20 * s, 0.6);
}

} // namespace
} // namespace zk::ui::test
