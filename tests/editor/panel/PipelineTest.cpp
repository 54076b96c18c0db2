// The drawing pipeline: the static layer's cache (size, when it is rebuilt, a 1:1 blit), each
// control through its renderer with its caption and readout, theme overrides that never leak,
// the lock shade and the grip.
#include "LiveUnit.h"
#include "PanelController.h"
#include "RendererProbe.h"

#include "Knob.h"
#include "LedButton.h"
#include "RadioRow.h"
#include "Selector.h"
#include "Toggle.h"

#include <cmath>

namespace zk::ui::test {
namespace {

// The view's picture: `pc.draw()` into a bitmap of the view's size at the backing scale.
Probe drawView(PanelController& pc) {
    // The bitmap takes the frame size in points and the backing scale as its density, so one of
    // its pixels is one device pixel of the view.
    const CGSize frame = pc.frameSize();
    Probe p(frame, pc.backingScale);
    p.draw([&] { pc.draw(); });
    return p;
}

// The same pixels in the top-left w × h of both.
bool sameRegion(const Bitmap& a, const Bitmap& b, int w, int h) {
    // A region larger than either bitmap counts as different, so a picture that came out too small
    // cannot pass.
    if (std::min(a.pixelWidth(), b.pixelWidth()) < w ||
        std::min(a.pixelHeight(), b.pixelHeight()) < h)
        return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Compares exactly, without tolerance: a blit that resampled even slightly must show.
            const Color p = a.pixel(x, y), q = b.pixel(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
        }
    return true;
}

// The size check matters because `sameRegion` alone would accept a larger picture that merely
// begins with the same pixels.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    return a.pixelWidth() == b.pixelWidth() && a.pixelHeight() == b.pixelHeight() &&
           sameRegion(a, b, a.pixelWidth(), a.pixelHeight());
}

// A 200 × 200 point picture at 2 pixels per point of what `paint` draws.
template <class F> Probe picture(F&& paint) {
    Probe p({200, 200}, 2);
    p.draw(paint);
    return p;
}

// A static painter with antialiased edges and text off the pixel grid, which any resampling
// would blur; it counts its calls.
struct CountingStatic {
    // A pointer rather than a counter of its own: `paintStatic` keeps a copy of this object, and
    // the copy has to count into the test's variable.
    int* calls;
    void operator()(PanelController& pc) const {
        ++*calls;
        Canvas& c = cg();
        c.fill(Path::rect(CGRectMake(0.3, 0.3, 100.45, 200.7)), rgb(0x406080));
        c.fill(Path::circle({120.2, 400.6}, 33.3), rgb(0xC08040, 0.7));
        text("STATIC", {95.3, 600.4}, 13, rgb(0xF0E0D0), true, 1.1);
        // Sits at the bottom of the full height, so it moves down with an open drawer.
        c.fill(Path::rect(CGRectMake(0, pc.fullHeight() - 40, 30, 40)), rgb(0x102030));
    }
};

class Pipeline : public RendererTest {};

// The size is panel size times scale times backing, with the drawer added to the height first:
// (690 + 50) · 1.25 · 2 = 1850. Fractions are not cut off: 190 · 1.25 = 237.5 becomes 238 and
// 862.5 becomes 863.
TEST_F(Pipeline, StaticLayerHasTheDevicePixelSize) {
    struct Case {
        double scale, backing, drawer;
        int width, height;
    };
    const Case cases[] = {{1.5, 2, 0, 570, 2070}, {1, 2, 0, 380, 1380},    {1, 1, 0, 190, 690},
                          {1.25, 1, 0, 238, 863}, {2, 2, 0, 760, 2760},    {0.75, 2, 0, 285, 1035},
                          {1, 1, 100, 190, 790},  {1.25, 2, 50, 475, 1850}};
    for (const Case& c : cases) {
        int calls = 0;
        auto pc = offline();
        pc.paintStatic = CountingStatic{&calls};
        pc.scale = c.scale;
        pc.backingScale = c.backing;
        pc.drawerHeight = c.drawer;
        pc.drawerOpen = c.drawer > 0;
        pc.renderStatic();
        const Bitmap& image = pc.staticImage;
        ASSERT_TRUE(image.valid());
        EXPECT_EQ(image.pixelWidth(), c.width) << c.scale << " x " << c.backing;
        EXPECT_EQ(image.pixelHeight(), c.height) << c.scale << " x " << c.backing;
        // The density stays the exact product even where the pixel size was rounded; taking it
        // from the rounded size would shift the drawing slightly.
        EXPECT_DOUBLE_EQ(image.density(), c.scale * c.backing);
        // These three values describe what the cache was made for; a later draw has to compare
        // against them to know whether it still fits.
        EXPECT_EQ(pc.staticScale, c.scale);
        EXPECT_EQ(pc.staticBacking, c.backing);
        EXPECT_EQ(pc.staticDrawerOpen, c.drawer > 0);
        // The painter's large rectangle ends just past x = 100, so the top right corner has to
        // stay clear.
        EXPECT_EQ(image.pixel(c.width - 1, 1).a, 0) << "transparent where nothing is painted";
    }
}

TEST_F(Pipeline, CacheIsRebuiltOnlyWhenScaleBackingOrDrawerChange) {
    int calls = 0;
    auto pc = offline();
    pc.paintStatic = CountingStatic{&calls};
    Control k;
    k.center = {95, 238};
    k.radius = 29;
    k.maxValue = 6;
    pc.controls = {k};

    struct Step {
        const char* what;
        std::function<void(PanelController&)> change;
        int calls;
    };
    // One controller goes through all the steps, so the counts are running totals and the order
    // matters. Moving a control or changing `processing` leaves the count alone, because neither
    // belongs to the static layer. The grip step drags 38 of 190 points, which makes the scale 1.2
    // and costs one repaint.
    const Step steps[] = {
        {"first draw", [](PanelController&) {}, 1},
        {"second draw, same scale", [](PanelController&) {}, 1},
        {"a control moves", [](PanelController& p) { p.controls[0].value = 4; }, 1},
        {"processing changes", [](PanelController& p) { p.processing = false; }, 1},
        {"the grip sets 1.2",
         [](PanelController& p) {
             p.mouseDown({185, 685}, 1, false);
             p.mouseDragged({185 + 38, 685}, false);
             p.mouseUp();
         },
         2},
        {"again at 1.2", [](PanelController&) {}, 2},
        {"another screen's backing", [](PanelController& p) { p.backingScale = 1; }, 3},
        {"the drawer opens", [](PanelController& p) { p.drawerOpen = true; }, 4},
        {"the view drops the cache", [](PanelController& p) { p.staticImage = Bitmap(); }, 5},
        {"nothing", [](PanelController&) {}, 5},
    };
    // The change comes before the draw, and the painter is counted after it, so each row states
    // the total including its own draw.
    for (const Step& s : steps) {
        s.change(pc);
        drawView(pc);
        EXPECT_EQ(calls, s.calls) << s.what;
    }
    EXPECT_EQ(pc.scale, 1.2);
}

TEST_F(Pipeline, StaticLayerIsBlittedPixelForPixel) {
    // One pair gives 2.5 pixels per point and the other exactly 1, so the blit is checked both
    // with and without a fractional density.
    for (const auto& [scale, backing] : {std::pair{1.25, 2.0}, std::pair{1.0, 1.0}}) {
        int calls = 0;
        auto pc = offline();
        pc.paintStatic = CountingStatic{&calls};
        pc.scale = scale;
        pc.backingScale = backing;
        const Probe view = drawView(pc);
        const Bitmap& cache = pc.staticImage;
        // Everything but the grip's corner is the cached layer, unresampled.
        const int k = static_cast<int>(std::floor(18 * scale * backing));
        // The grip is drawn over the layer, so the bottom rows it occupies are left out: 18 · 2.5
        // = 45 rows in the first case, 18 in the second. With no controls set, the rest must equal
        // the cache.
        EXPECT_TRUE(sameRegion(view.bitmap, cache, cache.pixelWidth(), cache.pixelHeight() - k))
            << scale << " x " << backing;
    }
}

TEST_F(Pipeline, AnOpaqueLayerCoversThePanelAndNothingElse) {
    auto pc = offline();
    pc.paintStatic = [](PanelController& p) {
        cg().fill(Path::rect(CGRectMake(0, 0, p.size.width, p.fullHeight())), rgb(0x204060));
        cg().fill(Path::circle({95.3, 300.2}, 40.7), rgb(0xE0C080));
    };
    pc.scale = 1.25;
    pc.backingScale = 2;
    pc.headerHeight = 10;
    const CGSize frame = pc.frameSize();
    Probe p(frame, 2);
    p.draw([&] {
        // A red ground under the whole view makes anything drawn outside the panel visible, and
        // any gap within it too.
        cg().fill(Path::rect(CGRectMake(0, 0, frame.width, frame.height)), rgb(0xFF0000));
        pc.draw();
    });
    EXPECT_TRUE(sameColor(p.at({100, 5}), rgb(0xFF0000), 0)) << "the header strip is left alone";
    // The panel is 237.5 points wide at this scale while the frame is a little wider, so a point
    // 0.2 from the frame's edge lies beside the panel.
    EXPECT_TRUE(sameColor(p.at({frame.width - 0.2, 400}), rgb(0xFF0000), 0))
        << "so is the rounding margin beside the panel";
    EXPECT_TRUE(sameColor(p.at({100, 20}), rgb(0x204060), 0));
    // Pixel for pixel: the panel starts 12.5 points (25 pixels) down.
    const Bitmap& cache = pc.staticImage;
    bool same = true;
    // Skips the last 50 rows, more than the 45 pixels of the grip. The offset of 25 is the header:
    // 10 points · 1.25 · 2.
    for (int y = 0; y < cache.pixelHeight() - 50 && same; ++y)
        for (int x = 0; x < cache.pixelWidth() && same; ++x) {
            const Color a = p.bitmap.pixel(x, y + 25), b = cache.pixel(x, y);
            same = a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }
    EXPECT_TRUE(same);
}

TEST_F(Pipeline, WithoutACacheTheStaticLayerIsPaintedDirectly) {
    int calls = 0;
    auto pc = offline();
    pc.paintStatic = CountingStatic{&calls};
    pc.size = {190, 690};
    // Makes the bitmap for the cache impossible to create. The draw must then call the painter on
    // the target itself instead of leaving the panel empty.
    pc.backingScale = 1e6; // no surface holds that
    Probe p({190, 690}, 1);
    p.draw([&] { pc.draw(); });
    EXPECT_FALSE(pc.staticImage.valid());
    // At least one call, because a failed attempt at the cache may or may not have run the painter
    // before the direct draw.
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(sameColor(p.at({50, 100}), rgb(0x406080), 1));
}

// Control under test at the centre of a 200 × 200 picture.
constexpr CGPoint kC{100, 80};

// One control, and the drawing calls that must produce the same picture by hand. Positions are
// absolute in the 200 × 200 picture, and a `readoutSize` of 0 means no readout is expected.
struct CaptionCase {
    const char* name;
    Control control;
    std::function<void()> body; // the renderer call the control must make
    double captionY, size, kern;
    double readoutY = 0, readoutSize = 0; // 0: no readout
};

Control make(int32_t type, double radius, std::optional<Labels> labels = std::nullopt) {
    Control c;
    c.type = type;
    c.center = kC;
    c.radius = radius;
    // With labels the range ends at the last index, so three labels give 2. The size is read here,
    // before `labels` is moved from below.
    c.maxValue = labels ? static_cast<float>(labels->size() - 1) : 6;
    c.labels = std::move(labels);
    c.label = "CAPTION";
    return c;
}

// These live at file scope because the capture-free lambdas in the table pass their addresses when
// the tests run, long after the table was built.
const Labels kSeven{"0", "1", "2", "3", "4", "5", "6"};
const Labels kThree{"LO", "MID", "HI"};

std::vector<CaptionCase> captionCases() {
    std::vector<CaptionCase> cases;
    {
        // Radius 29 with legends: R = 29 + 3 + 4.64 + 12, cos 45° · R < 35, so 35 + 0.9 · 8.5.
        Control c = make(Control::Knob, 29, kSeven);
        c.maxValue = 6;
        // 1.5 of 6 is the 0.25 handed to the renderer. The radius plus 6 wins over cos 45° ·
        // 48.64, about 34.4, so the caption lies 35 + 7.65 = 42.65 below the centre.
        c.value = 1.5f;
        cases.push_back({"KnobAutomatic", c,
                         [] { drawKnob(kC, 29, 0.25f, &kSeven, 135, -1, 11, -1, -1, false); },
                         kC.y + 35 + 0.9 * 8.5, 8.5, 0.8});
    }
    {
        // Radius 40, half-sweep 150: R = 40 + 3 + 6.4 + 15.2, cos 30° · R beats 46; size 11.
        Control c = make(Control::Knob, 40, kSeven);
        c.maxValue = 6;
        c.sweep = 150;
        c.bipolar = true;
        c.capColor = 0x336699;
        // Comes to 64.6, and cos 30° of it is about 55.9. That exceeds 40 + 6, so here the legend
        // ring and not the knob's edge decides how low the caption sits.
        const double R = 40 + 3 + 6.4 + 15.2;
        cases.push_back({"KnobLargeWideSweep", c,
                         [] { drawKnob(kC, 40, 0, &kSeven, 150, 0x336699, 11, -1, -1, true); },
                         kC.y + std::cos(30 * M_PI / 180) * R + 0.9 * 11, 11, 1.6});
    }
    {
        Control c = make(Control::Knob, 29, kSeven);
        c.maxValue = 6;
        // A given offset and size replace the automatic ones: the caption goes 47 below the
        // centre, and the readout follows one text size plus 1 lower, at 57, in 0.85 of the
        // caption's size.
        c.labelOffset = 47;
        c.labelSize = 9;
        c.value = 6;
        c.formatter = [](float v) { return std::to_string(static_cast<int>(v)) + " dB"; };
        cases.push_back({"KnobPanelCaptionWithReadout", c,
                         [] { drawKnob(kC, 29, 1, &kSeven, 135, -1, 11, -1, -1, false); },
                         kC.y + 47, 9, 0.8, kC.y + 47 + 9 + 1, 0.85 * 9});
    }
    {
        // The middle of three positions is drawn at 0.5. The caption lies 24 + 8 + 7.65 = 39.65
        // below the centre and the readout 9.5 lower.
        Control c = make(Control::SteppedKnob, 24, kThree);
        c.value = 1;
        c.formatter = [](float) { return std::string("MID"); };
        cases.push_back({"SteppedAutomatic", c,
                         [] { drawKnob(kC, 24, 0.5f, &kThree, 135, -1, 11, -1, -1, false); },
                         kC.y + 24 + 8 + 0.9 * 8.5, 8.5, 0.8, kC.y + 24 + 8 + 0.9 * 8.5 + 9.5,
                         0.85 * 8.5});
    }
    {
        // The selector's renderer takes the position itself, 2, and not a fraction of the travel
        // as the knobs do.
        Control c = make(Control::Selector, 20, kThree);
        c.value = 2;
        cases.push_back(
            {"Selector", c, [] { drawSelector(kC, 20, 2, &kThree, 55); }, kC.y + 32, 8.5, 0.8});
    }
    {
        Control c = make(Control::RadioRow, 0, kThree);
        c.value = 1;
        cases.push_back({"RadioRow", c, [] { drawRadioRow(kC, 1, &kThree, false, false, 1, 1); },
                         kC.y + 19, 8.5, 0.8});
    }
    {
        // For a radio control the radius is a scale, 0.8 here. The caption's offset works out to
        // 19.2 + 14.4 = 33.6, and the spacing of 1.3 has no part in it.
        Control c = make(Control::RadioRow, 0.8, kThree);
        c.vertical = true;
        c.spacing = 1.3;
        cases.push_back({"RadioColumn", c,
                         [] { drawRadioRow(kC, 0, &kThree, false, true, 0.8, 1.3); },
                         kC.y + 12 * 0.8 * 2 + 18 * 0.8, 8.5, 0.8});
    }
    {
        // 0.5 of 2 is drawn at 0.25. The trim pot has smaller text than the knobs, 7.5 for the
        // caption and 7 for the readout.
        Control c = make(Control::TrimPot, 10);
        c.maxValue = 2;
        c.value = 0.5f;
        c.formatter = [](float) { return std::string("+0.5"); };
        cases.push_back({"TrimPot", c, [] { drawTrimPot(kC, 10, 0.25f); }, kC.y + 23, 7.5, 0.6,
                         kC.y + 23 + 9, 7});
    }
    return cases;
}

class Captions : public RendererTest, public testing::WithParamInterface<CaptionCase> {};

// Draws the control through the controller, then the same thing by direct calls, and requires
// identical pixels. A wrong argument, position, size or colour shows up as a difference.
TEST_P(Captions, BodyCaptionAndReadoutWhereTheTableSays) {
    const CaptionCase& c = GetParam();
    // Set before both pictures, so the bodies agree and the readout has a known accent colour to
    // be compared with.
    theme().accent = 0x2080C0;
    auto pc = offline();
    const Probe got = picture([&] { pc.drawControl(c.control); });
    const Probe want = picture([&] {
        c.body();
        text("CAPTION", {kC.x, c.captionY}, c.size, silk(), true, c.kern);
        if (c.readoutSize > 0)
            text(c.control.formatter(c.control.value), {kC.x, c.readoutY}, c.readoutSize,
                 rgb(0x2080C0), false, 0.3);
    });
    EXPECT_TRUE(samePixels(got.bitmap, want.bitmap));
}

INSTANTIATE_TEST_SUITE_P(Types, Captions, testing::ValuesIn(captionCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Pipeline, KnobReadoutGlowsOnlyWhenTheThemeSaysSo) {
    auto pc = offline();
    Control c = make(Control::Knob, 29, kSeven);
    // Without a caption, the readout is the only text that could put ink into the area probed
    // below.
    c.label.clear();
    c.formatter = [](float) { return std::string("3.0"); };
    const Probe plain = picture([&] { pc.drawControl(c); });
    theme().valueGlow = true;
    const Probe glowing = picture([&] { pc.drawControl(c); });
    // Around the readout, beside its glyphs, only the glow puts ink.
    const CGRect beside = CGRectMake(kC.x + 8, kC.y + 42.65 + 9.5 - 4, 6, 8);
    // The readout lies where it would under a caption: 42.65 as for the automatic knob, plus 9.5.
    // The probe starts 8 points to the right, clear of the short text.
    EXPECT_TRUE(plain.blank(beside));
    EXPECT_GT(glowing.maxAlpha(beside), 0.02);
    // A shadow left active on the shared canvas would make whatever is drawn next glow as well.
    EXPECT_EQ(cg().shadow().active(), false);
}

// The drawn position is the value flipped by `inverted`, so value 0 with inversion shows as on.
// The control has a label, yet the expected picture contains none: a toggle does not draw it.
TEST_F(Pipeline, ToggleDrawsItsInvertedPosition) {
    struct Case {
        float value;
        bool inverted, on;
    };
    for (const Case& k :
         {Case{1, true, false}, Case{0, true, true}, Case{1, false, true}, Case{0, false, false}}) {
        auto pc = offline();
        Control c = make(Control::Toggle, 0, Labels{"OFF", "ON"});
        c.value = k.value;
        c.inverted = k.inverted;
        const Probe got = picture([&] { pc.drawControl(c); });
        const Probe want = picture([&] { drawToggle(kC, k.on, "OFF", "ON", 1); });
        // The opposite position must differ, or the match above would prove nothing about which
        // way the lever points.
        const Probe other = picture([&] { drawToggle(kC, !k.on, "OFF", "ON", 1); });
        EXPECT_TRUE(samePixels(got.bitmap, want.bitmap)) << k.value << " " << k.inverted;
        EXPECT_FALSE(samePixels(got.bitmap, other.bitmap));
    }
}

// The comparison is by exact text: a different case or a trailing space makes the last entry an
// ordinary one. The value 2 selects that entry, the only situation tried here.
TEST_F(Pipeline, OnlyAnExactAllLightsTheWholeRow) {
    for (const auto& [last, all] : {std::pair{"ALL", true}, std::pair{"All", false},
                                    std::pair{"ALL ", false}, std::pair{"all", false}}) {
        const Labels labels{"L", "R", last};
        auto pc = offline();
        Control c = make(Control::RadioRow, 0, labels);
        c.label.clear();
        c.value = 2;
        const Probe got = picture([&] { pc.drawControl(c); });
        const Probe want = picture([&] { drawRadioRow(kC, 2, &labels, all, false, 1, 1); });
        const Probe other = picture([&] { drawRadioRow(kC, 2, &labels, !all, false, 1, 1); });
        EXPECT_TRUE(samePixels(got.bitmap, want.bitmap)) << last;
        EXPECT_FALSE(samePixels(got.bitmap, other.bitmap)) << last;
    }
}

TEST_F(Pipeline, OverridesHoldForTheirControlOnly) {
    theme().silk = 0xE9DFC6;
    theme().accent = 0xF0B04A;
    theme().tick = -1;
    theme().knobStyle = 5;
    struct Seen {
        int32_t silk, accent, tick, style;
    };
    std::vector<Seen> seen;
    // The hook runs in the middle of each knob's draw, so it sees the theme as the renderer sees
    // it, with the overrides in force.
    knobImageHook() = [&](CGPoint, double, float, int) {
        seen.push_back({theme().silk, theme().accent, theme().tick, theme().knobStyle});
        return true;
    };
    auto pc = offline();
    // The first overrides the colour, the second nothing, the third only the style. The plain one
    // comes right after the coloured one so that a leak would reach it.
    Control a = make(Control::Knob, 29), b = make(Control::Knob, 29), d = make(Control::Knob, 29);
    a.accentColor = 0x112233;
    a.center = {50, 100};
    b.center = {140, 100};
    d.knobStyle = 7;
    d.center = {95, 300};
    pc.controls = {a, b, d};
    const Probe p = drawView(pc);
    ASSERT_EQ(seen.size(), 3u);
    // One accent override replaces silk, accent and tick together, while the style keeps the
    // panel's value.
    EXPECT_EQ(seen[0].silk, 0x112233);
    EXPECT_EQ(seen[0].accent, 0x112233);
    EXPECT_EQ(seen[0].tick, 0x112233);
    EXPECT_EQ(seen[0].style, 5);
    EXPECT_EQ(seen[1].silk, 0xE9DFC6) << "the next control sees the panel's colours again";
    EXPECT_EQ(seen[1].accent, 0xF0B04A);
    EXPECT_EQ(seen[1].tick, -1);
    EXPECT_EQ(seen[2].style, 7);
    EXPECT_EQ(seen[2].silk, 0xE9DFC6);
    EXPECT_EQ(theme().knobStyle, 5);
    EXPECT_EQ(theme().silk, 0xE9DFC6);

    // And in pixels: the caption's ink is the override's colour, the neighbour's the silk.
    const auto inkOf = [&](CGPoint centre) {
        // Takes the most opaque pixel in the caption's strip. Glyph edges are only partly covered,
        // so that pixel comes closest to the pure ink colour.
        Color best{0, 0, 0, 0};
        p.forEach(CGRectMake(centre.x - 25, centre.y + 38, 50, 10), [&](Color c) {
            if (c.a > best.a) best = c;
        });
        return best;
    };
    EXPECT_TRUE(sameColor(inkOf({50, 100}), rgb(0x112233), 2));
    EXPECT_TRUE(sameColor(inkOf({140, 100}), rgb(0xE9DFC6), 2));
}

TEST_F(Pipeline, LedBorderColourIsSetOnlyInsideTheButtonsDraw) {
    std::vector<int32_t> seen;
    buttonImageHook() = [&](CGRect, bool, std::string_view, double) {
        seen.push_back(ledBorderColor());
        return true;
    };
    auto pc = offline();
    Control a = make(Control::LedButton, 0), b = make(Control::LedButton, 0);
    a.borderColor = 0x00FF00;
    b.center = {100, 300};
    // A radio row with one label reaches the same button hook once, which shows that the border of
    // a button does not carry over to another type.
    Control row = make(Control::RadioRow, 0, Labels{"A"});
    row.center = {100, 500};
    pc.controls = {a, b, row};
    drawView(pc);
    // The values appear in the order of the controls, and -1 stands for no border colour of its
    // own.
    EXPECT_EQ(seen, (std::vector<int32_t>{0x00FF00, -1, -1}));
    EXPECT_EQ(ledBorderColor(), -1);
}

TEST_F(Pipeline, LockedControlIsCoveredByAHalfBlackDisc) {
    auto pc = offline();
    Control free = make(Control::Knob, 29, kSeven), held = free;
    free.center = {60, 200};
    held.center = {130, 200};
    held.lockParam = 9;
    pc.controls = {free, held};
    // There is no unit to ask, so the lock's parameter gets its value from this list.
    pc.watchedParams = {{9, 1.0f}};
    const Probe p = drawView(pc);
    // Same knob, same offsets from the centre: the held one is the free one under 50 % black.
    for (const CGPoint d : {CGPoint{0, 0}, CGPoint{10, -12}, CGPoint{-20, 5}}) {
        const Color f = p.at({60 + d.x, 200 + d.y}), h = p.at({130 + d.x, 200 + d.y});
        // Black at half opacity over a colour of opacity a gives opacity 0.5 + 0.5 · a, and the
        // colour is divided by that because it is stored without its alpha. Where the knob is
        // opaque this simply halves each channel.
        EXPECT_TRUE(sameColor(h,
                              Color{f.r * f.a * 0.5 / (0.5 + 0.5 * f.a),
                                    f.g * f.a * 0.5 / (0.5 + 0.5 * f.a),
                                    f.b * f.a * 0.5 / (0.5 + 0.5 * f.a), 1},
                              3));
        EXPECT_NEAR(h.a, f.a + 0.5 * (1 - f.a), 0.02);
    }
    // The shade reaches 3 points beyond the knob's radius, no further.
    EXPECT_NEAR(p.at({130, 200 - 31.5}).a, 0.5 + 0.5 * p.at({60, 200 - 31.5}).a, 0.02);
    // The shade ends at 29 + 3 = 32 points: 31.5 is still darkened, and at 33 both knobs look the
    // same.
    EXPECT_NEAR(p.at({130, 200 - 33}).a, p.at({60, 200 - 33}).a, 0.02);
}

TEST_F(Pipeline, GripIsSilkAtAThirdAndWhiteWhileTheDrawerIsOpen) {
    theme().silk = 0x3A2A18;
    auto pc = offline();
    // Four pixels per point give the thin strokes pixels that are fully covered, so their opacity
    // can be read.
    pc.backingScale = 4;
    Probe closed = drawView(pc);
    // Midpoints of the three strokes.
    for (double d : {5.0, 9.0, 13.0}) {
        // The midpoints lie 4, 6 and 8 points in from both edges.
        const Color c = closed.at({190 - (3 + d) / 2, 690 - (3 + d) / 2});
        EXPECT_TRUE(sameColor(c, rgb(0x3A2A18), 2)) << d;
        EXPECT_NEAR(c.a, 0.35, 0.03) << d;
    }
    // The offsets 7 and 3.5 add up to 10.5, between the first stroke's 4 + 4 and the second's 6 +
    // 6.
    EXPECT_EQ(closed.at({190 - 7, 690 - 3.5}).a, 0) << "between the strokes";
    pc.drawerHeight = 40;
    pc.drawerOpen = true;
    Probe open = drawView(pc);
    // With the drawer open the corner is at 690 + 40 = 730, and 6 points in from it is the middle
    // stroke again.
    const Color c = open.at({190 - 6, 730 - 6});
    EXPECT_TRUE(sameColor(c, Color::white(), 2));
    EXPECT_NEAR(c.a, 0.35, 0.03);
    EXPECT_EQ(open.at({190 - 6, 690 - 6}).a, 0);
}

TEST_F(Pipeline, DrawOrderIsStaticFaceControlsOverlayGrip) {
    auto pc = offline();
    std::vector<std::string> order;
    pc.paintStatic = [&](PanelController&) { order.push_back("static"); };
    pc.paintFace = [&](PanelController&) { order.push_back("face"); };
    pc.paintOverlay = [&](PanelController&) { order.push_back("overlay"); };
    knobImageHook() = [&](CGPoint, double, float, int) {
        order.push_back("control");
        return true;
    };
    Control hidden = make(Control::Knob, 29);
    hidden.visible = [](const PanelController&) { return false; };
    Control drawer = make(Control::Knob, 29);
    drawer.inDrawer = true;
    // Three controls but only one expected entry: the invisible one and the one in the closed
    // drawer must not be drawn at all.
    pc.controls = {make(Control::Knob, 29), hidden, drawer};
    const int depth = cg().saveDepth();
    drawView(pc);
    EXPECT_EQ(order, (std::vector<std::string>{"static", "face", "control", "overlay"}));
    // Each saved graphics state has to be restored; one left over would pass its clip and
    // transform on to the next drawing.
    EXPECT_EQ(cg().saveDepth(), depth);
}

} // namespace
} // namespace zk::ui::test
