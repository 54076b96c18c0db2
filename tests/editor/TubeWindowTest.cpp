// The tube window: filament colour and glow follow the level, the window keeps to its
// rectangle.
#include "TubeWindow.h"
#include "RendererProbe.h"

namespace zk::ui::test {
namespace {

// The panel's window rectangle.
const CGRect kWin = CGRectMake(16, 98, 26, 66);

Probe drawWindow(double glow) {
    Probe p(CGSizeMake(60, 180), 8);
    p.draw([&] { drawTube(kWin, glow); });
    return p;
}

TEST(TubeWindow, FilamentAndGlowFollowTheLevel) {
    const double cx = CGRectGetMidX(kWin), y = kWin.origin.y, h = kWin.size.height;
    const double gw = 0.62 * kWin.size.width;
    // Centre of the right filament (its plate starts at cx + 0.04·gw), under its own glow.
    const CGPoint filament{cx + 0.04 * gw + 0.12 * gw, y + 29 + (0.38 * h - 6) / 2};
    // Beside the glass at the height of the window glow's centre: only the glow lies over the
    // window's background there.
    const CGPoint side{kWin.origin.x + 2, CGRectGetMidY(kWin) + 0.15 * h / 2};
    const Color background =
        rgb(0x2A1406).blended((CGRectGetMaxY(kWin) - side.y) / h, rgb(0x120802));

    double previous = luminance(background);
    for (double g : {0.05, 0.5, 1.0}) {
        SCOPED_TRACE(testing::Message() << "glow " << g);
        const Probe p = drawWindow(g);
        const Color wire = rgb(0x7A2A08).blended(g, rgb(0xFFD08A));
        EXPECT_TRUE(sameColor(p.at(filament), over(rgb(0xFFB04A, 0.55 * g), wire), 3));

        const Color lit = p.at(side);
        EXPECT_GT(luminance(lit), previous);
        EXPECT_TRUE(lit.r > lit.g && lit.g > lit.b); // warm
        previous = luminance(lit);
        if (g == 0.05) {
            EXPECT_TRUE(sameColor(lit, background, 10)); // almost dark
        }
    }
}

TEST(TubeWindow, OutOfRangeLevelsDrawLikeTheNearestEnd) {
    const Probe full = drawWindow(1), dark = drawWindow(0);
    for (const auto& [glow, like] :
         {std::pair{7.0, &full}, std::pair{-3.0, &dark}, std::pair{std::nan(""), &dark}}) {
        SCOPED_TRACE(testing::Message() << "glow " << glow);
        const Probe p = drawWindow(glow);
        bool same = true;
        for (int y = 0; y < p.bitmap.pixelHeight() && same; y += 3)
            for (int x = 0; x < p.bitmap.pixelWidth() && same; x += 3)
                same = sameColor(p.bitmap.pixel(x, y), like->bitmap.pixel(x, y), 0) &&
                       p.bitmap.pixel(x, y).a == like->bitmap.pixel(x, y).a;
        EXPECT_TRUE(same);
    }
}

// With a cache, a steady glow level's picture is reused; every frame must match the plain
// drawing of its own level, whether it was drawn over the stored window, stored, or reused, and
// a new level is never stale. Only steady levels are stored, in the caller's cache.
TEST(TubeWindow, ReusedPictureFollowsTheLevel) {
    struct Case {
        CGRect w;
        double density;
    } cases[] = {{kWin, 2}, {CGRectMake(16.3, 97.6, 26, 66), 1.5}};
    for (const Case& c : cases) {
        TubeWindowCache cache;
        for (double g : {1.0, 1.0, 1.0, 0.05, 0.05, 0.05, 1.0, 0.5}) {
            SCOPED_TRACE(testing::Message() << "@" << c.density << " glow " << g);
            Probe frame(CGSizeMake(60, 180), c.density), plain(CGSizeMake(60, 180), c.density);
            frame.draw([&] { drawTube(c.w, g, cache); });
            plain.draw([&] { drawTube(c.w, g); });
            EXPECT_LE(worstDifference(frame.bitmap, plain.bitmap),
                      2); // the 8-bit rounding of compositing the group
        }
        EXPECT_EQ(cache.windows.size(), 1u);
        EXPECT_EQ(cache.lit.size(), 2u) << "levels 1 and 0.05, each drawn twice in a row";
    }
}

// A cache declines what a reused picture could not match (here a shadow set around the call):
// it then stores nothing and the picture is the plain one.
TEST(TubeWindow, CacheStaysEmptyUnderAShadow) {
    TubeWindowCache cache;
    Probe cached(CGSizeMake(60, 180), 2), plain(CGSizeMake(60, 180), 2);
    for (int i = 0; i < 3; ++i) { // steady: a cache that could would store the picture
        cached.bitmap.clear();
        cached.draw([&] {
            cg().setShadow({0, 2}, 3, Color::black(0.5));
            drawTube(kWin, 0.7, cache);
        });
    }
    plain.draw([&] {
        cg().setShadow({0, 2}, 3, Color::black(0.5));
        drawTube(kWin, 0.7);
    });
    EXPECT_EQ(cache.windows.size(), 0u);
    EXPECT_EQ(cache.lit.size(), 0u);
    EXPECT_EQ(worstDifference(cached.bitmap, plain.bitmap), 0);
}

TEST(TubeWindow, PaintsOnlyTheWindowAndItsDropShadow) {
    const Probe p = drawWindow(1);
    // The drop shadow's blur reaches a little over 5 points out.
    EXPECT_TRUE(p.blank(CGRectMake(0, 0, 60, kWin.origin.y - 6)));         // above
    EXPECT_TRUE(p.blank(CGRectMake(0, 0, kWin.origin.x - 6, 180)));        // left
    EXPECT_TRUE(p.blank(CGRectMake(CGRectGetMaxX(kWin) + 6, 0, 20, 180))); // right
    EXPECT_EQ(p.at({CGRectGetMidX(kWin), CGRectGetMidY(kWin)}).a, 1.0);
    // The shadow falls below the window, not above it.
    EXPECT_GT(p.at({CGRectGetMidX(kWin), CGRectGetMaxY(kWin) + 1.5}).a, 0.1);
}

} // namespace
} // namespace zk::ui::test
