// Every switch, meter and tube renderer leaves the graphics state exactly as it found it:
// save depth, transform, clip and shadow; so do the calls that reuse pictures from a cache.
#include "LayerCaches.h"
#include "LedButton.h"
#include "RadioRow.h"
#include "RendererProbe.h"
#include "Selector.h"
#include "Toggle.h"
#include "TubeWindow.h"
#include "VUMeter.h"

namespace zk::ui::test {
namespace {

using RendererState = RendererTest;

TEST_F(RendererState, RenderersLeaveTheGraphicsStateAsTheyFoundIt) {
    const Labels labels{"A", "B", "ALL"};
    auto meter = [](int32_t bezel, int32_t face, bool db, bool boxed, int32_t needle) {
        return [=] {
            VUStyle s;
            s.bezel = bezel, s.face = face, s.dbScale = db, s.boxedTitle = boxed;
            s.needleColor = needle;
            drawVU(CGRectMake(10, 10, 126, 66), db ? -7.f : 1.f, s);
        };
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
    } cases[] = {
        {"VU chrome", meter(1, 1, false, false, -1)},
        {"VU dark", meter(2, 5, false, false, -1)},
        {"VU amber", meter(3, 3, true, true, -1)},
        {"VU shield", meter(4, 4, false, true, 0x222222)},
        {"VU plain", meter(0, 0, true, false, -1)},
        {"tube", [] { drawTube(CGRectMake(16, 8, 26, 66), 0.7); }},
        {"toggle",
         [] {
             drawToggle({60, 50}, true, "ON", "OFF", 1.2);
         }},
        {"selector",
         [&] {
             drawSelector({60, 50}, 20, 1, &labels, 55);
         }},
        {"radio row",
         [&] {
             drawRadioRow({60, 50}, 2, &labels, true, false, 1, 1);
         }},
    };

    auto check = [&](const char* name, const std::function<void()>& draw) {
        SCOPED_TRACE(name);
        Bitmap b(CGSizeMake(150, 100), 2);
        Canvas c(b);
        CanvasScope scope(c);
        c.translate(3, 4);
        c.clip(Path::rect(CGRectMake(0, 0, 140, 90)));
        c.setShadow({1, 2}, 3, Color::black(0.25));
        const int depth = c.saveDepth();
        const Canvas::Matrix m = c.transform();
        const CGRect clip = c.clipBounds();
        const Shadow shadow = c.shadow();
        draw();
        EXPECT_EQ(c.saveDepth(), depth);
        EXPECT_EQ(c.transform(), m);
        EXPECT_EQ(c.clipBounds().size.width, clip.size.width);
        EXPECT_EQ(c.clipBounds().size.height, clip.size.height);
        EXPECT_EQ(c.shadow().offset.y, shadow.offset.y);
        EXPECT_EQ(c.shadow().blur, shadow.blur);
        EXPECT_EQ(c.shadow().color.a, shadow.color.a);
    };
    for (const Case& c : cases)
        check(c.name, c.draw);
    for (int style = 0; style <= 6; ++style) {
        SCOPED_TRACE(testing::Message() << "LED style " << style);
        theme().buttonStyle = style;
        ledBorderColor() = style == 3 ? 0xFF0000 : -1;
        for (bool lit : {true, false})
            check(lit ? "LED lit" : "LED unlit", [&] { drawLedButton({60, 50}, lit, "PWR", 1); });
    }
}

// Without a shadow set the cached calls store and composite pictures; the state still comes back
// as it was, on the draw that stores and on the draws that reuse.
TEST_F(RendererState, CachedCallsLeaveTheGraphicsStateAsTheyFoundIt) {
    LayerCaches caches;
    const Labels legends{"0", "1", "2", "3", "4", "5", "6"};
    theme().knobStyle = 5;
    Bitmap b(CGSizeMake(200, 200), 2);
    Canvas c(b);
    CanvasScope scope(c);
    c.translate(3, 4);
    c.clip(Path::rect(CGRectMake(0, 0, 190, 190)));
    const int depth = c.saveDepth();
    const Canvas::Matrix m = c.transform();
    const CGRect clip = c.clipBounds();
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        drawVU(CGRectMake(10, 10, 126, 66), -3.f, VUStyle{}, caches.vuDials);
        drawTube(CGRectMake(150, 10, 26, 66), 0.7, caches.tube);
        drawKnob({60, 140}, 29, 0.4f, &legends, 135, -1, 11, -1, -1, false, caches.knobBodies);
        EXPECT_EQ(c.saveDepth(), depth);
        EXPECT_EQ(c.transform(), m);
        EXPECT_EQ(c.clipBounds().size.width, clip.size.width);
        EXPECT_EQ(c.clipBounds().size.height, clip.size.height);
        EXPECT_FALSE(c.shadow().active());
    }
    EXPECT_EQ(caches.vuDials.size(), 1u);
    EXPECT_EQ(caches.tube.lit.size(), 1u);
    EXPECT_EQ(caches.knobBodies.size(), 1u);
}

} // namespace
} // namespace zk::ui::test
