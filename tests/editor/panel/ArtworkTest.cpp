// The TolvaLite panel: its fixed data, the brushed plate's streaks, the static layer, the tube's
// glow levels and the meter as the face painter draws them, and the saved scale from the user's
// defaults (including damaged ones).
#include "LiveUnit.h"
#include "Rack.h"
#include "RendererProbe.h"
#include "TolvaLitePanel.h"
#include "TubeWindow.h"
#include "UserDefaults.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace zk::ui::test {
namespace {

class Artwork : public RendererTest {};

TEST_F(Artwork, PanelHasItsFixedData) {
    const auto pc = makeTolvaLitePanel(nullptr);
    EXPECT_EQ(pc->size.width, 190);
    EXPECT_EQ(pc->size.height, 690);
    EXPECT_EQ(pc->panelId, "tolvalite500m");
    EXPECT_EQ(pc->drawerHeight, 0);
    EXPECT_FALSE(pc->drawerOpen);
    EXPECT_EQ(pc->headerHeight, 0);
    ASSERT_EQ(pc->watchedParams.size(), 1u);
    EXPECT_EQ(pc->watchedParams[0].param, 4u);
    EXPECT_EQ(pc->watchedParams[0].last, -20.0f);
    EXPECT_TRUE(pc->paintStatic && pc->paintFace);
    EXPECT_FALSE(pc->paintOverlay || pc->onPoll || pc->onMouse || pc->onDetach || pc->onResize);
    EXPECT_TRUE(pc->hotSpots.empty());

    struct Row {
        AudioUnitParameterID param;
        const char* label;
        double y;
        float maxValue;
        Labels legends;
    };
    const Row table[] = {{0, "BASS", 238, 6, {"0", "1", "2", "3", "4", "5", "6"}},
                         {1, "HIGH", 340, 6, {"0", "1", "2", "3", "4", "5", "6"}},
                         {2, "SURROUND", 442, 5, {"0", "1", "2", "3", "4", "5"}},
                         {3, "TUBE", 544, 8, {"0", "2", "4", "6", "8"}}};
    ASSERT_EQ(pc->controls.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Control& c = pc->controls[i];
        const Row& r = table[i];
        EXPECT_EQ(c.type, Control::Knob);
        EXPECT_EQ(c.param, r.param);
        EXPECT_EQ(c.label, r.label);
        EXPECT_EQ(c.center.x, 95);
        EXPECT_EQ(c.center.y, r.y);
        EXPECT_EQ(c.radius, 29);
        EXPECT_EQ(c.labels, r.legends);
        EXPECT_EQ(c.minValue, 0);
        EXPECT_EQ(c.maxValue, r.maxValue);
        EXPECT_EQ(c.defaultValue, 0);
        EXPECT_EQ(c.labelOffset, 47);
        EXPECT_EQ(c.labelSize, 9);
        // Everything else keeps the record's defaults.
        EXPECT_FALSE(c.formatter);
        EXPECT_EQ(c.sweep, 0);
        EXPECT_EQ(c.capColor, -1);
        EXPECT_EQ(c.accentColor, -1);
        EXPECT_EQ(c.knobStyle, -1);
        EXPECT_EQ(c.lockParam, -1);
        EXPECT_TRUE(c.taper.empty());
        EXPECT_FALSE(c.logarithmic || c.bipolar || c.inDrawer || c.visible);
    }

    const Theme& t = theme();
    EXPECT_EQ(t.silk, 0x3A2A18);
    EXPECT_EQ(t.accent, 0x9A3412);
    EXPECT_EQ(t.led, 0xFF5A2A);
    EXPECT_EQ(t.knobStyle, 5);
    EXPECT_EQ(*t.fontName, "AvenirNext-Medium");
    EXPECT_EQ(*t.boldFontName, "AvenirNext-DemiBold");
    EXPECT_EQ(t.tick, 0x3A2A18);
    EXPECT_EQ(t.minorTicks, 4);
    EXPECT_EQ(t.buttonStyle, 1);
    EXPECT_FALSE(t.ledGlow);
    EXPECT_EQ(t.knobTop, Theme{}.knobTop);
    EXPECT_EQ(t.pointer, Theme{}.pointer);
}

TEST_F(Artwork, FrameSizeIsRoundedHalfAwayFromZero) {
    const auto pc = makeTolvaLitePanel(nullptr);
    struct Case {
        double scale, width, height;
    };
    for (const Case& c : {Case{1, 190, 690}, Case{1.25, 238, 863}, Case{0.75, 143, 518},
                          Case{2, 380, 1380}, Case{1.5, 285, 1035}}) {
        pc->scale = c.scale;
        EXPECT_EQ(pc->frameSize().width, c.width) << c.scale;
        EXPECT_EQ(pc->frameSize().height, c.height) << c.scale;
    }
}

TEST(BrushedPlate, TheSeedGivesAFixedStreakSequence) {
    const CGRect plate = CGRectMake(4, 4, 182, 682);
    rack::BrushStreaks streaks(plate, 625341585u, 0.55);
    std::vector<rack::Streak> all;
    rack::Streak s{};
    while (streaks.next(s))
        all.push_back(s);
    ASSERT_EQ(all.size(), 909u);
    EXPECT_EQ(all[0].y, 4.5);
    EXPECT_EQ(all[1].y, 5.25);
    EXPECT_EQ(all[2].y, 6.0);
    EXPECT_FALSE(all[0].white);
    EXPECT_TRUE(all[1].white);
    EXPECT_FALSE(all[2].white);
    EXPECT_LT(all.back().y, 686);
    for (const rack::Streak& k : all) {
        EXPECT_GE(k.alpha, 0.03 * 0.55);
        EXPECT_LT(k.alpha, (k.white ? 0.10 : 0.09) * 0.55);
    }
    rack::BrushStreaks again(plate, 625341585u, 0.55);
    for (const rack::Streak& k : all) {
        ASSERT_TRUE(again.next(s));
        EXPECT_EQ(s.white, k.white);
        EXPECT_EQ(s.alpha, k.alpha);
    }
    // Another seed, another texture.
    rack::BrushStreaks other(plate, 1u, 0.55);
    int differ = 0;
    for (const rack::Streak& k : all)
        differ += other.next(s) && s.white != k.white;
    EXPECT_GT(differ, 300);
}

TEST_F(Artwork, StreaksShowInThePlateAndRepeatExactly) {
    // A flat base (three equal colours) and a large amount make each streak stand out; the
    // middle column is where the sheen is zero.
    const CGRect r = CGRectMake(4, 4, 40, 6);
    const auto paint = [&] {
        Probe p({48, 12}, 8);
        p.draw([&] {
            rack::brushedPlate(Path::rect(r), r, 0x808080, 0x808080, 0x808080, 625341585u, 8);
        });
        return p;
    };
    const Probe a = paint(), b = paint();
    const double base = luminance(rgb(0x808080));
    const double x = 4 + 20;
    EXPECT_LT(luminance(a.at({x, 4.5})), base - 0.05) << "first streak black";
    EXPECT_GT(luminance(a.at({x, 5.25})), base + 0.05) << "second white";
    EXPECT_LT(luminance(a.at({x, 6.0})), base - 0.05) << "third black";
    EXPECT_TRUE(sameColor(a.at({x, 4.5 + 0.375}), rgb(0x808080), 1)) << "between streaks";
    EXPECT_EQ(a.at({2, 5}).a, 0) << "clipped to the path";
    for (int y = 0; y < a.bitmap.pixelHeight(); ++y)
        for (int px = 0; px < a.bitmap.pixelWidth(); px += 7)
            ASSERT_TRUE(sameColor(a.bitmap.pixel(px, y), b.bitmap.pixel(px, y), 0));
}

TEST_F(Artwork, StaticLayerPaintsBorderPlateScrewsAndPrint) {
    const auto pc = makeTolvaLitePanel(nullptr);
    pc->backingScale = 2;
    pc->renderStatic();
    const Bitmap& image = pc->staticImage;
    ASSERT_TRUE(image.valid());
    const auto at = [&](double x, double y) {
        return image.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2));
    };
    EXPECT_TRUE(sameColor(at(1, 1), rgb(0x0C0C0E), 1));
    EXPECT_EQ(at(1, 1).a, 1);
    EXPECT_EQ(at(189, 689).a, 1) << "opaque to the corner";
    // The champagne plate: warm and light.
    const Color plate = at(30, 200);
    EXPECT_TRUE(plate.r > plate.g && plate.g > plate.b);
    EXPECT_GT(luminance(plate), 0.6);
    EXPECT_TRUE(sameColor(at(95, 18), rgb(0x2A2A2E), 12)) << "the screw's slot";
    EXPECT_TRUE(sameColor(at(95, 672), rgb(0x2A2A2E), 12));
    EXPECT_GT(luminance(at(92, 16)), luminance(at(95, 18)) + 0.2) << "the screw's head";
    for (double x : {84.5, 95.0, 105.5})
        EXPECT_TRUE(sameColor(at(x, 68.3), rgb(0x3A2A18), 2)) << "the badge above its legend";
    EXPECT_GT(luminance(at(95, 66.5)), 0.6) << "the plate just above the badge";
    // Nothing that changes is static: no knob, meter or tube in the layer.
    EXPECT_GT(luminance(at(95, 238)), 0.6);
    EXPECT_GT(luminance(at(110, 130)), 0.6);
}

TEST(TubeGlow, LevelsFromBassTubeAndProcessing) {
    struct Case {
        float bass, tube;
        bool processing;
        float level;
    };
    const Case cases[] = {
        {0, 0, true, 0.18f},
        {0, 8, true, 0.65f * 0.82f + 0.18f},
        {3, 0, true, 0.25f * 0.82f + 0.18f},
        {6, 8, true, 1.0f},
        {6, 0, true, 0.5f * 0.82f + 0.18f},
        {6, 8, false, 0.05f},
        {0, 0, false, 0.05f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(tubeGlow(c.bass, c.tube, c.processing), c.level)
            << c.bass << " " << c.tube << " " << c.processing;
    EXPECT_EQ(tubeGlow(6, 8, true), 1.0f) << "the cap";
    EXPECT_EQ(tubeGlow(3, 0, true), 0.25f * 0.82f + 0.18f) << "single precision";
}

// The face painter draws exactly the tube window at the level and the meter at the value the
// controller knows.
TEST_F(Artwork, FaceDrawsTheTubeAtItsLevelAndTheMeterAtTheWatchedValue) {
    struct Case {
        float bass, tube, meter;
        bool processing;
        float level;
    };
    for (const Case& c :
         {Case{0, 8, -3, true, 0.65f * 0.82f + 0.18f},
          Case{3, 0, 1.5f, true, 0.25f * 0.82f + 0.18f}, Case{6, 8, -20, false, 0.05f}}) {
        const auto pc = makeTolvaLitePanel(nullptr);
        pc->controls[0].value = c.bass;
        pc->controls[3].value = c.tube;
        pc->watchedParams[0].last = c.meter;
        pc->processing = c.processing;
        Probe face({190, 200}, 2), want({190, 200}, 2);
        face.draw([&] { pc->paintFace(*pc); });
        want.draw([&] {
            drawTube(kTubeWin, c.level);
            drawVU(kVuWin, c.meter, tolvaLiteVUStyle());
        });
        bool same = true;
        for (int y = 0; y < face.bitmap.pixelHeight() && same; ++y)
            for (int x = 0; x < face.bitmap.pixelWidth() && same; ++x)
                same = sameColor(face.bitmap.pixel(x, y), want.bitmap.pixel(x, y), 0) &&
                       face.bitmap.pixel(x, y).a == want.bitmap.pixel(x, y).a;
        EXPECT_TRUE(same) << "bass " << c.bass << " tube " << c.tube;
    }
}

// The reused pictures belong to the panel that drew them: a frame fills its controller's caches
// (the window, the dial, one body for four knobs of one look and phase), another panel's stay
// empty, the steady tube is stored on the second frame, and every frame shows the same picture
// (up to the 8-bit rounding of compositing a stored tube).
TEST_F(Artwork, EachPanelKeepsItsOwnReusedPictures) {
    const auto pc = makeTolvaLitePanel(nullptr), other = makeTolvaLitePanel(nullptr);
    pc->scale = 1;
    pc->backingScale = 2;
    auto frame = [&] {
        Probe p(pc->frameSize(), pc->backingScale);
        p.draw([&] { pc->draw(); });
        return p;
    };
    const Probe first = frame();
    const LayerCaches& caches = pc->layerCaches;
    EXPECT_EQ(caches.tube.windows.size(), 1u);
    EXPECT_EQ(caches.tube.lit.size(), 0u) << "a glow level is stored once it holds";
    EXPECT_EQ(caches.vuDials.size(), 1u);
    EXPECT_EQ(caches.knobBodies.size(), 1u);
    const Probe second = frame(), third = frame();
    EXPECT_EQ(caches.tube.lit.size(), 1u);
    EXPECT_EQ(caches.vuDials.size(), 1u);
    EXPECT_EQ(caches.knobBodies.size(), 1u);
    EXPECT_LE(worstDifference(first.bitmap, second.bitmap), 2);
    EXPECT_EQ(worstDifference(second.bitmap, third.bitmap), 0);
    const LayerCaches& others = other->layerCaches;
    EXPECT_EQ(others.tube.windows.size() + others.tube.lit.size() + others.vuDials.size() +
                  others.knobBodies.size(),
              0u);
}

TEST_F(Artwork, GlowLevelsShowInTheTube) {
    // Beside the glass, where only the window's glow lies over its background.
    const CGPoint side{kTubeWin.origin.x + 2, CGRectGetMidY(kTubeWin) + 0.15 * 66 / 2};
    double previous = -1;
    for (const auto& [tube, processing] :
         {std::pair{8.0f, false}, std::pair{0.0f, true}, std::pair{8.0f, true}}) {
        const auto pc = makeTolvaLitePanel(nullptr);
        pc->controls[3].value = tube;
        pc->processing = processing;
        Probe p({190, 200}, 2);
        p.draw([&] { pc->paintFace(*pc); });
        const double lit = luminance(p.at(side));
        EXPECT_GT(lit, previous + 0.01) << tube << " " << processing;
        previous = lit;
    }
}

TEST_F(Artwork, MeterNeedleMovesOnlyBeyondTheDeadBand) {
    LiveUnit live;
    if (!live.failure().empty()) GTEST_SKIP() << live.failure();
    const auto pc = makeTolvaLitePanel(live.unit());
    pc->poll();
    EXPECT_EQ(pc->paramValue(4), -20.0f) << "the meter at rest";
    EXPECT_EQ(pc->paramValue(3), 0.0f);
    live.set(3, 6);
    EXPECT_EQ(pc->paramValue(3), 0.0f) << "the controller's copy until the next poll";
    EXPECT_TRUE(pc->poll());
    EXPECT_EQ(pc->paramValue(3), 6.0f);
}

// The saved scale read from the user's defaults file ($XDG_CONFIG_HOME points at a temporary
// folder for this program).
class SavedScaleFile : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        path = support::UserDefaults::standard().path();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        RendererTest::TearDown();
    }
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string path;
};

TEST_F(SavedScaleFile, DamagedOrForeignValuesLeaveOne) {
    const char* const files[] = {
        "{\"ZELVIK.tolvalite500m.uiScale\": NaN}",
        "{\"ZELVIK.tolvalite500m.uiScale\": \"1.5\"}",
        "{\"ZELVIK.tolvalite500m.uiScale\": [1.5]}",
        "{\"ZELVIK.tolvalite500m.uiScale\": null}",
        "{\"ZELVIK.tolvalite500m.uiScale\": 1e999}",
        "not json at all \x01\x02",
        "",
        "[1.5]",
        "{\"ZELVIK.tolvalite500m.uiScale\": 1.5",
    };
    for (const char* text : files) {
        write(text);
        EXPECT_EQ(makeTolvaLitePanel(nullptr)->scale, 1.0) << text;
    }
}

TEST_F(SavedScaleFile, AStoredScaleSizesThePanel) {
    ASSERT_TRUE(support::UserDefaults::standard().setNumber("ZELVIK.tolvalite500m.uiScale", 1.25));
    const auto pc = makeTolvaLitePanel(nullptr);
    EXPECT_EQ(pc->scale, 1.25);
    EXPECT_EQ(pc->frameSize().width, 238);
    EXPECT_EQ(pc->frameSize().height, 863);
    // The grip's release stores the new scale for the next panel.
    pc->mouseDown({185 * 1.25, 685 * 1.25}, 1, false);
    pc->mouseDragged({185 * 1.25 + 19, 685 * 1.25}, false);
    pc->mouseUp();
    EXPECT_DOUBLE_EQ(pc->scale, 1.35);
    EXPECT_DOUBLE_EQ(
        support::UserDefaults::standard().number("ZELVIK.tolvalite500m.uiScale").value_or(0), 1.35);
}

} // namespace
} // namespace zk::ui::test
