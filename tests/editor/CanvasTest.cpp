#include "DrawProbe.h"
#include "Primitives.h"

#include <cmath>
#include <numbers>

namespace zk::ui {
namespace {

using test::DrawProbe;
// Pure opaque red and blue let a probe read the gradient position directly: red is one minus the
// position, blue is the position.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

TEST(ColorTest, RgbTakesTheThreeLowBytes) {
    const Color c = rgb(0x9A3412, 1.0);
    EXPECT_DOUBLE_EQ(c.r, 154 / 255.0);
    EXPECT_DOUBLE_EQ(c.g, 52 / 255.0);
    EXPECT_DOUBLE_EQ(c.b, 18 / 255.0);
    EXPECT_DOUBLE_EQ(c.a, 1.0);
    // The extra top byte 0x7F must be ignored, and alpha must come from the second argument alone.
    const Color high = rgb(0x7F9A3412, 0.25);
    EXPECT_DOUBLE_EQ(high.r, c.r);
    EXPECT_DOUBLE_EQ(high.b, c.b);
    EXPECT_DOUBLE_EQ(high.a, 0.25);
}

TEST(ColorTest, BlendKeepsAlphaAndMixesChannels) {
    const Color c = rgb(0x804020, 0.5).blended(0.25, Color::white());
    // A blend of 0.25 keeps three quarters of the colour and adds a quarter of white: 128/255
    // becomes about 0.626. Alpha stays at 0.5 although white is opaque.
    EXPECT_NEAR(c.r, 128 / 255.0 * 0.75 + 0.25, 1e-12);
    EXPECT_NEAR(c.g, 64 / 255.0 * 0.75 + 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(c.a, 0.5);
}

// Which end of the box the start colour lands on, per angle.
TEST(GradientTest, LinearAngleRunsFromTailToHead) {
    struct Case {
        double angle;
        CGPoint startSide, endSide;
    };
    const Case cases[] = {
        {-90, {50, 97}, {50, 3}}, // bottom to top
        {90, {50, 3}, {50, 97}},  {0, {3, 50}, {97, 50}},
        {180, {97, 50}, {3, 50}}, {45, {3, 3}, {97, 97}},
    };
    for (const Case& c : cases) {
        DrawProbe d({100, 100});
        d.canvas.fillLinear(Path::rect(CGRectMake(0, 0, 100, 100)), Gradient(kRed, kBlue), c.angle);
        SCOPED_TRACE(c.angle);
        // The probes sit about 3 points inside the ends of a 100-point line, so the expected share
        // of the end colour is near 0.97, clear of the 0.9 limit.
        EXPECT_GT(d.at(c.startSide.x, c.startSide.y).r, 0.9);
        EXPECT_GT(d.at(c.endSide.x, c.endSide.y).b, 0.9);
        EXPECT_NEAR(d.at(50, 50).r, 0.5, 0.03); // midpoint of the line sits at the centre
    }
}

TEST(GradientTest, LinearSpansThePathBoundsNotTheCanvas) {
    DrawProbe d({100, 100});
    // The circle spans y from 50 to 90, so the gradient has only 40 points to run in. Stretched
    // over the whole canvas instead, blue at y = 51 would be only about one half.
    d.canvas.fillLinear(Path::circle({70, 70}, 20), Gradient(kRed, kBlue), -90);
    EXPECT_GT(d.at(70, 89).r, 0.9);
    EXPECT_GT(d.at(70, 51).b, 0.9);
}

TEST(GradientTest, StopsAreHonoured) {
    DrawProbe d({100, 10});
    const Gradient g{{kRed, 0}, {Color{0, 1, 0, 1}, 0.25}, {kBlue, 1}};
    d.canvas.fillLinear(Path::rect(CGRectMake(0, 0, 100, 10)), g, 0);
    EXPECT_GT(d.at(25, 5).g, 0.95);
    // 62.5 lies halfway between the stops at 25 and 100, so green and blue are mixed equally
    // there.
    EXPECT_NEAR(d.at(62.5, 5).b, 0.5, 0.03);
}

TEST(GradientTest, RadialStartsAtRelativeCentre) {
    // (-0.5, 0.5) is left of and below the middle in y-down space: (25, 75).
    DrawProbe d({100, 100});
    d.canvas.fillRadial(Path::rect(CGRectMake(0, 0, 100, 100)),
                        Gradient(Color::white(), Color::black()), {-0.5, 0.5});
    EXPECT_GT(d.lumaAt(25, 75), 0.97);
    // Brightness has to fall with distance from (25, 75): first 10 points along each axis, then
    // about 71 points away at (75, 25).
    EXPECT_GT(d.lumaAt(25, 75), d.lumaAt(35, 75));
    EXPECT_GT(d.lumaAt(25, 75), d.lumaAt(25, 65));
    EXPECT_GT(d.lumaAt(25, 65), d.lumaAt(75, 25));
    // The farthest corner (100, 0) reaches the end colour.
    EXPECT_LT(d.lumaAt(99.5, 0.5), 0.03);
}

TEST(PathTest, CircleBoundsAreTight) {
    const CGRect b = Path::circle({10, 20}, 5).bounds();
    EXPECT_NEAR(b.origin.x, 5, 1e-9);
    EXPECT_NEAR(b.origin.y, 15, 1e-9);
    EXPECT_NEAR(b.size.width, 10, 1e-9);
    EXPECT_NEAR(b.size.height, 10, 1e-9);
}

TEST(PathTest, EvenOddRingLeavesTheMiddleOpen) {
    DrawProbe d({100, 100});
    Path ring = Path::circle({50, 50}, 40).addCircle({50, 50}, 20);
    // The centre lies inside both circles, so even-odd counts two outlines and leaves it empty.
    // The probe at (50, 20) is 30 from the centre, between the two radii, and counts one.
    ring.setEvenOdd();
    d.canvas.fill(ring, kRed);
    EXPECT_EQ(d.alphaAt(50, 50), 0);
    EXPECT_GT(d.alphaAt(50, 20), 0.99);
}

TEST(PathTest, ArcToRoundsACornerWithTheRadius) {
    // A square corner at (90, 10) rounded with radius 20: tangent points 20 away from it.
    Path p;
    p.moveTo({10, 10}).arcTo({90, 10}, {90, 90}, 20).lineTo({90, 90});
    EXPECT_NEAR(p.bounds().size.width, 80, 1e-9);
    DrawProbe d({100, 100});
    // The arc's centre is (70, 30). The pixel at (89, 11) is about 27 from it, beyond the radius
    // of 20, while (75, 25) is well inside and (60, 11) lies under the straight edge before the
    // arc begins.
    d.canvas.fill(p.lineTo({10, 90}).close(), kRed);
    EXPECT_EQ(d.alphaAt(89, 11), 0); // cut off by the rounding
    EXPECT_GT(d.alphaAt(75, 25), 0.99);
    EXPECT_GT(d.alphaAt(60, 11), 0.99);
}

TEST(BitmapTest, DensityMapsPointsToPixels) {
    DrawProbe d({190, 690}, 2);
    EXPECT_EQ(d.bitmap.pixelWidth(), 380);
    EXPECT_EQ(d.bitmap.pixelHeight(), 1380);
    // At density 2 the point from 10 to 11 covers pixels 20 and 21 on each axis, so pixel 22 is
    // the first one outside.
    d.canvas.fill(Path::rect(CGRectMake(10, 10, 1, 1)), kRed);
    EXPECT_GT(d.bitmap.pixel(20, 20).a, 0.99);
    EXPECT_GT(d.bitmap.pixel(21, 21).a, 0.99);
    EXPECT_EQ(d.bitmap.pixel(22, 22).a, 0);
}

TEST(BitmapTest, DrawsScaledIntoRectangle) {
    Bitmap src({10, 10}, 2);
    {
        Canvas c(src);
        c.fill(Path::rect(CGRectMake(0, 0, 5, 10)), kRed);
    }
    DrawProbe d({100, 100});
    d.canvas.drawBitmap(src, CGRectMake(0, 0, 100, 100));
    // The 10-point source is stretched tenfold, so its red left half ends at x = 50 and the
    // untouched right half must stay transparent.
    EXPECT_GT(d.at(25, 50).r, 0.99);
    EXPECT_EQ(d.alphaAt(75, 50), 0);
}

TEST(BitmapTest, PngRoundTripFailsCleanlyOnBadPath) {
    Bitmap b({4, 4}, 1);
    EXPECT_FALSE(b.writePng("/nonexistent-dir/x.png"));
    // A bitmap without pixels must report failure for its own sake, whatever the path.
    EXPECT_FALSE(Bitmap(0, 0, 1).writePng("/tmp/never.png"));
}

TEST(ShadowTest, DropFallsStraightDownAndFollowsTheScale) {
    for (double uiScale : {1.0, 2.0}) {
        SCOPED_TRACE(uiScale);
        // Drop and probes are both in points, so the same numbers hold at either density: the
        // square covers y from 20 to 40 and its shadow 30 to 50, although at density 2 the drop is
        // 20 pixels.
        DrawProbe d({100, 100}, uiScale);
        // A white square 20 points wide; its hard shadow sits 10 points lower.
        shadowed(10, 0, 1,
                 [&] { cg().fill(Path::rect(CGRectMake(40, 20, 20, 20)), Color::white()); });
        EXPECT_NEAR(d.lumaAt(50, 30), 1, 0.01);  // the square itself
        // lumaAt() weights by alpha and would also give 0 for an empty pixel, so the alpha check
        // is what tells a black shadow from none.
        EXPECT_NEAR(d.alphaAt(50, 45), 1, 0.01); // shadow below it
        EXPECT_NEAR(d.lumaAt(50, 45), 0, 0.01);  // ...in black
        EXPECT_EQ(d.alphaAt(50, 51), 0);         // ends 10 points below the square
        EXPECT_EQ(d.alphaAt(50, 15), 0);         // nothing above
        EXPECT_EQ(d.alphaAt(35, 45), 0);         // nor beside
    }
}

TEST(ShadowTest, BlurSpreadsAboutTheRadius) {
    DrawProbe d({200, 200});
    // Without a drop the shadow is centred on the square, and the probe at x = 150 reads the first
    // pixel outside it. The farthest one is at 150 + 18 = 168.
    const double blur = 12;
    shadowed(0, blur, 1,
             [&] { cg().fill(Path::rect(CGRectMake(50, 50, 100, 100)), Color::white()); });
    // Right of the square's edge (x = 150) only the shadow shows.
    EXPECT_NEAR(d.alphaAt(150, 100), 0.5, 0.08);         // about half at the edge
    EXPECT_GT(d.alphaAt(150, 100), d.alphaAt(154, 100)); // falling off outward
    EXPECT_GT(d.alphaAt(156, 100), 0.02);                // a soft spread...
    EXPECT_LT(d.alphaAt(150 + 1.5 * blur, 100), 0.01);   // ...gone at 1.5 radii
    EXPECT_LT(d.lumaAt(152, 100), 0.01);                 // and black
}

TEST(ShadowTest, RespectsTheClip) {
    DrawProbe d({100, 100});
    d.canvas.save();
    // The shadow would reach from y = 30 to 50; the clip cuts it at 45, so 43 is covered and 47,
    // which would otherwise be dark, stays empty.
    d.canvas.clip(Path::rect(CGRectMake(0, 0, 100, 45)));
    shadowed(10, 0, 1, [&] { cg().fill(Path::rect(CGRectMake(40, 20, 20, 20)), Color::white()); });
    d.canvas.restore();
    EXPECT_GT(d.alphaAt(50, 43), 0.99);
    EXPECT_EQ(d.alphaAt(50, 47), 0);
}

TEST(ShadowTest, ShadowedLeavesTheStateAsItFoundIt) {
    DrawProbe d({100, 100});
    Canvas& c = d.canvas;
    // Starting from a non-default transform, clip and shadow means that a reset to defaults would
    // fail the comparisons as surely as a leaked change.
    c.translate(3, 4);
    c.clip(Path::rect(CGRectMake(0, 0, 60, 70)));
    c.setShadow({1, 2}, 3, Color::black(0.3));
    const auto m = c.transform();
    const CGRect clip = c.clipBounds();
    const Shadow s = c.shadow();
    const int depth = c.saveDepth();

    // The callback alters the transform, clip and shadow with no save or restore of its own, so
    // shadowed() has to undo all of it.
    shadowed(5, 6, 0.9, [&] {
        c.translate(10, 10);
        c.scale(2, 2);
        c.clip(Path::rect(CGRectMake(0, 0, 5, 5)));
        c.setShadow({7, 7}, 1, Color::white());
        c.fill(Path::circle({0, 0}, 1), kRed);
    });

    EXPECT_EQ(c.transform(), m);
    EXPECT_EQ(c.saveDepth(), depth);
    EXPECT_DOUBLE_EQ(c.clipBounds().size.width, clip.size.width);
    EXPECT_DOUBLE_EQ(c.clipBounds().size.height, clip.size.height);
    EXPECT_EQ(c.shadow().offset.y, s.offset.y);
    EXPECT_EQ(c.shadow().blur, s.blur);
    EXPECT_EQ(c.shadow().color.a, s.color.a);
}

TEST(CanvasTest, UnbalancedRestoreIsHarmless) {
    DrawProbe d({10, 10});
    // Nothing in this test was saved beforehand; the fill afterwards shows that the canvas still
    // draws normally.
    d.canvas.restore();
    d.canvas.fill(Path::rect(CGRectMake(0, 0, 10, 10)), kRed);
    EXPECT_GT(d.alphaAt(5, 5), 0.99);
}

TEST(CanvasTest, DrawingOutsideAPassGoesNowhere) {
    // Stops here if a canvas is still current, since line() would then draw on it and the test
    // would prove nothing.
    ASSERT_EQ(currentCanvas(), nullptr);
    line({0, 0}, {10, 10}, 2, kRed); // must not crash
    {
        DrawProbe d({10, 10});
        EXPECT_EQ(currentCanvas(), &d.canvas);
    }
    EXPECT_EQ(currentCanvas(), nullptr);
}

} // namespace
} // namespace zk::ui

namespace zk::ui {
namespace {

// Bad numbers from a caller must not put the context into an error state that would blank
// every later drawing of the pass.
TEST(CanvasTest, BadGeometryDoesNotSpoilLaterDrawing) {
    const double nan = std::nan("");
    DrawProbe d({40, 40});
    Canvas& c = d.canvas;
    // NaN is tried in turn as a centre, a width, a radius, an end point and a stroke width.
    c.fill(Path::circle({nan, 10}, 5), Color::white());
    c.fillLinear(Path::rect(CGRectMake(0, 0, nan, 10)), Gradient(kRed, kBlue), 0);
    c.fillRadial(Path::circle({10, 10}, nan), Gradient(kRed, kBlue), {0, 0});
    c.stroke(Path::segment({0, 0}, {10, nan}), kRed, {nan});
    c.save();
    // A zero scale cannot be inverted, so the restore below must bring back the saved transform
    // rather than scale back up.
    c.scale(0, 0);
    c.fill(Path::rect(CGRectMake(0, 0, 40, 40)), kRed); // nothing to see at zero size
    c.restore();
    c.save();
    c.translate(nan, 0);
    c.rotate(nan);
    c.setShadow({0, nan}, nan, Color::black());
    // If the NaN translation and rotation are ignored, this paints one point at the origin, well
    // away from the probe at (20, 20).
    c.fill(Path::rect(CGRectMake(0, 0, 1, 1)), kRed);
    c.restore();
    EXPECT_EQ(d.alphaAt(20, 20), 0);
    // Only a context that still works, with its transform restored, puts this square where the
    // probe looks.
    c.fill(Path::rect(CGRectMake(20, 20, 10, 10)), kBlue);
    EXPECT_GT(d.at(25, 25).b, 0.99);
}

} // namespace
} // namespace zk::ui

namespace zk::ui {
namespace {

// Letters stand where their advances put them at any size and density: the ink of each of a
// row of stems, 7.3 points apart, centres on its own place to within a tenth of a pixel (a
// renderer that puts each glyph on a whole pixel is off by up to half of one, which at small
// sizes reads "TU BE" for "TUBE").
TEST(TextTest, GlyphsKeepTheirFractionalPlacesAtEveryScale) {
    const Font f = font(6, true);
    const double pitch = 7.3;
    const double kern = pitch - f.measure("I", 0);
    for (const double density : {1.0, 2.0}) {
        SCOPED_TRACE(density);
        test::DrawProbe d({80, 12}, density);
        d.canvas.drawText("IIIIIIIII", {3.2, 9}, f, Color{0, 0, 0, 1}, kern);
        // The ink per column, then the centroid of each run of inked columns.
        std::vector<double> centres;
        double mass = 0, moment = 0;
        for (int x = 0; x <= d.bitmap.pixelWidth(); ++x) {
            double ink = 0;
            for (int y = 0; x < d.bitmap.pixelWidth() && y < d.bitmap.pixelHeight(); ++y)
                ink += d.bitmap.pixel(x, y).a;
            if (ink > 0.02) {
                mass += ink;
                moment += ink * (x + 0.5);
            } else if (mass > 0) {
                centres.push_back(moment / mass / density);
                mass = moment = 0;
            }
        }
        ASSERT_EQ(centres.size(), 9u);
        for (size_t k = 1; k < centres.size(); ++k)
            EXPECT_NEAR(centres[k] - centres[0], pitch * static_cast<double>(k), 0.1 / density)
                << "stem " << k;
    }
}

} // namespace
} // namespace zk::ui
