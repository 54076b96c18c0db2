#include "Primitives.h"
#include "DrawProbe.h"

namespace zk::ui {
namespace {

using test::DrawProbe;

using test::ThemeGuard;

TEST(ThemeTest, DefaultsAndTickFallback) {
    ThemeGuard g;
    const Theme fresh;
    EXPECT_EQ(fresh.silk, 0xE9DFC6);
    EXPECT_EQ(fresh.knobStyle, 0);
    EXPECT_EQ(*fresh.boldFontName, "Futura-Bold");
    EXPECT_TRUE(fresh.ledGlow);
    theme().tick = -1;
    theme().silk = 0x3A2A18;
    const Color t = tickColor();
    EXPECT_DOUBLE_EQ(t.r, 0x3A / 255.0);
    EXPECT_DOUBLE_EQ(t.a, 1.0);
    EXPECT_DOUBLE_EQ(silkDim().a, 0.5);
    theme().tick = 0x112233;
    EXPECT_DOUBLE_EQ(tickColor().b, 0x33 / 255.0);
}

TEST(ThemeTest, OverrideForOneControlIsUndoneByAssigningTheCopy) {
    ThemeGuard g;
    theme().fontName = fontNameRef("AvenirNext-Medium");
    const Theme saved = theme();
    EXPECT_EQ(saved.fontName.get(), theme().fontName.get()); // copies share the name
    theme().accent = theme().tick = theme().silk = 0x112233;
    theme().knobStyle = 7;
    theme() = saved;
    EXPECT_EQ(theme().silk, saved.silk);
    EXPECT_EQ(theme().tick, saved.tick);
    EXPECT_EQ(theme().accent, saved.accent);
    EXPECT_EQ(theme().knobStyle, saved.knobStyle);
    EXPECT_EQ(*theme().fontName, "AvenirNext-Medium");
}

TEST(GlobalSettingsTest, InitialValues) {
    EXPECT_TRUE(panelOpaque());
    EXPECT_EQ(ledBorderColor(), -1);
    EXPECT_FALSE(knobImageHook());
    EXPECT_FALSE(buttonImageHook());
}

TEST(FontTest, UnknownFacesFallBackToTheSystemSans) {
    ThemeGuard g;
    theme().boldFontName = fontNameRef("NoSuchFace-Bold");
    theme().fontName = fontNameRef("NoSuchFace-Medium");
    const Font bold = font(9, true);
    ASSERT_TRUE(bold.valid());
    EXPECT_DOUBLE_EQ(bold.size(), 9);
    EXPECT_EQ(bold.postscriptName(), Font(Font::systemFace(Font::kBold), 1).postscriptName());
    EXPECT_NE(bold.postscriptName().find("Bold"), std::string::npos);
    const Font regular = font(9, false);
    EXPECT_EQ(regular.postscriptName(), Font(Font::systemFace(Font::kMedium), 1).postscriptName());
    EXPECT_EQ(fontNamed("NoSuchFace", 7).postscriptName(),
              Font(Font::systemFace(Font::kRegular), 1).postscriptName());
}

TEST(FontTest, FindsAnInstalledFaceByPostScriptName) {
    const auto sys = Font::systemFace(Font::kBold);
    ASSERT_TRUE(sys);
    const std::string name = Font(sys, 1).postscriptName();
    const auto found = Font::findFace(name);
    ASSERT_TRUE(found);
    EXPECT_EQ(Font(found, 1).postscriptName(), name);
    EXPECT_FALSE(Font::findFace(""));
}

TEST(FontTest, KernAddsAfterEveryCharacter) {
    const Font f(Font::systemFace(Font::kRegular), 10);
    EXPECT_NEAR(f.measure("ABC", 2) - f.measure("ABC", 0), 6, 1e-9);
    EXPECT_NEAR(f.measure("é", 0), f.measure("\xC3\xA9", 0), 1e-12); // UTF-8, one character
    EXPECT_EQ(f.measure("", 3), 0);
    EXPECT_GT(f.lineHeight(), 10);
}

TEST(TextTest, BoxOriginFollowsTheMeasuredBoxAndHalfKern) {
    const Font f(Font::systemFace(Font::kRegular), 10);
    const double kern = 0.8;
    const CGPoint o = textBoxOrigin("GAIN", {100, 50}, f, kern);
    EXPECT_NEAR(o.x, 100 - f.measure("GAIN", kern) / 2 + 0.4, 1e-9);
    EXPECT_NEAR(o.y, 50 - f.lineHeight() / 2, 1e-9);
}

// The inked glyphs are centred on the point whatever the kern, because the spacing after the
// last character is compensated.
TEST(TextTest, InkIsCentredWithAndWithoutKern) {
    for (double kern : {0.0, 4.0}) {
        SCOPED_TRACE(kern);
        DrawProbe d({200, 100}, 4);
        text("HIH", {100, 50}, 20, Color::white(), true, kern);
        const auto box = d.inked(0.3);
        ASSERT_FALSE(box.empty());
        EXPECT_NEAR(box.midX() / 4, 100, 0.4);
        // Capitals sit above the box's centre line (room for descenders below them).
        EXPECT_LT(box.y1 / 4.0, 50 + 10);
        EXPECT_GT(box.y0 / 4.0, 50 - 15);
    }
}

TEST(TextTest, EmptyStringDrawsNothing) {
    DrawProbe d({50, 50});
    text("", {25, 25}, 12, Color::white(), false, 0);
    textFont("", "DejaVuSans", {25, 25}, 12, Color::white(), 0);
    EXPECT_TRUE(d.inked(0).empty());
}

TEST(PrimitivesTest, LineHasRoundCaps) {
    DrawProbe d({100, 100});
    line({20, 50}, {80, 50}, 10, Color::white());
    EXPECT_GT(d.alphaAt(17, 50), 0.9); // cap beyond the end point
    EXPECT_EQ(d.alphaAt(16, 45.5), 0); // but round, not square
    EXPECT_GT(d.alphaAt(50, 46), 0.9);
}

TEST(PrimitivesTest, FillOvalGradientAcrossTheCircle) {
    DrawProbe d({100, 100});
    fillOval({50, 50}, 40, Color::black(), Color::white(), -90);
    EXPECT_GT(d.lumaAt(50, 12), 0.9); // end colour at the top
    EXPECT_LT(d.lumaAt(50, 88), 0.1); // start colour at the bottom
    EXPECT_EQ(d.alphaAt(12, 12), 0);  // nothing outside the circle
}

} // namespace
} // namespace zk::ui
