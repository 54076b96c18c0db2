// Pointer gestures on a real instance: what each control type does with clicks, drags, releases
// and the wheel, and what the host hears; hit areas; the resize grip and the saved scale.
#include "LiveUnit.h"
#include "PanelController.h"

#include <cmath>
#include <map>
#include <memory>

namespace zk::ui::test {
namespace {

constexpr CGPoint kAt{95, 238}; // centre of the control under test

struct Step {
    enum Kind { Down, Drag, Up, Scroll, Release } kind; // Release: the panel goes mid-gesture
    CGPoint at;                                         // panel points (the view is at scale 1)
    int clicks = 1;
    bool shift = false;
    double delta = 0;
};
Step down(double x, double y, int clicks = 1) {
    return {Step::Down, {x, y}, clicks};
}
Step drag(double x, double y, bool shift = false) {
    return {Step::Drag, {x, y}, 0, shift};
}
Step up() {
    return {Step::Up, {0, 0}};
}
Step release() {
    return {Step::Release, {0, 0}};
}
Step wheel(double delta, bool shift = false, CGPoint at = kAt) {
    return {Step::Scroll, at, 0, shift, delta};
}

struct GestureCase {
    const char* name;
    int32_t type;
    float maxValue;
    int positions; // legends; 0 for none
    float start;
    std::vector<Step> steps;
    float expected;
    std::vector<HostEvent> heard;
};

const auto B = began(0), E = ended(0);
const auto V = [](float v) { return changed(0, v); };

const GestureCase kCases[] = {
    {"Drag90UpIsHalfTheTravel",
     Control::Knob,
     6,
     0,
     0,
     {down(95, 238), drag(95, 148), up()},
     3,
     {B, V(3), E}},
    {"ShiftDragIsFine",
     Control::Knob,
     6,
     0,
     0,
     {down(95, 238), drag(95, 148, true), up()},
     6.0f * 90 / 1600,
     {B, V(6.0f * 90 / 1600), E}},
    {"ShiftMidDragKeepsTheAnchor",
     Control::Knob,
     6,
     0,
     0,
     {down(95, 238), drag(95, 148), drag(95, 148, true), up()},
     6.0f * 90 / 1600,
     {B, V(3), V(6.0f * 90 / 1600), E}},
    {"Drag20DownAtZeroSendsOnlyTheBracket",
     Control::Knob,
     6,
     0,
     0,
     {down(95, 238), drag(95, 258), up()},
     0,
     {B, E}},
    {"DragBeyondTheTopStopsAtMax",
     Control::Knob,
     6,
     0,
     5,
     {down(95, 238), drag(95, 0), up()},
     6,
     {B, V(6), E}},
    {"DoubleClickResetsInsideItsBracket",
     Control::Knob,
     6,
     0,
     4.5f,
     {down(95, 238), up(), down(95, 238, 2), up()},
     0,
     {B, E, B, V(0), E}},
    {"WheelLine", Control::Knob, 6, 0, 0, {wheel(1)}, 0.04f, {V(0.04f)}},
    {"ShiftWheelLine", Control::Knob, 6, 0, 0, {wheel(1, true)}, 0.004f, {V(0.004f)}},
    {"WheelDownAtZeroSendsNothing", Control::Knob, 6, 0, 0, {wheel(-1)}, 0, {}},
    {"WheelAwayFromControls", Control::Knob, 6, 0, 0, {wheel(1, false, {10, 10})}, 0, {}},
    {"TrimPotDrags",
     Control::TrimPot,
     1,
     0,
     0,
     {down(95, 238), drag(95, 148), up()},
     0.5f,
     {B, V(0.5f), E}},
    {"SteppedClickAdvancesAndWraps",
     Control::SteppedKnob,
     2,
     3,
     2,
     {down(95, 238), up()},
     0,
     {B, V(0), E}},
    {"SteppedClickAdvances", Control::SteppedKnob, 2, 3, 0, {down(95, 238), up()}, 1, {B, V(1), E}},
    {"SteppedDrag40UpReachesTheLast",
     Control::SteppedKnob,
     2,
     3,
     0,
     {down(95, 238), drag(95, 198), up()},
     2,
     {B, V(2), E}},
    {"SteppedSmallDragDoesNotAdvance",
     Control::SteppedKnob,
     2,
     3,
     0,
     {down(95, 238), drag(95, 235), up()},
     0,
     {B, E}},
    {"SteppedWheelLine", Control::SteppedKnob, 2, 3, 0, {wheel(1), wheel(1)}, 2, {V(1), V(2)}},
    {"SteppedPreciseWheelIsDropped",
     Control::SteppedKnob,
     2,
     3,
     0,
     {wheel(0.5), wheel(-0.9)},
     0,
     {}},
    {"ToggleOn", Control::Toggle, 1, 2, 0, {down(95, 238), up()}, 1, {B, V(1), E}},
    {"ToggleOff", Control::Toggle, 1, 2, 1, {down(95, 238), drag(95, 100), up()}, 0, {B, V(0), E}},
    {"LedButton", Control::LedButton, 1, 0, 0, {down(95, 250), up()}, 1, {B, V(1), E}},
    // Five positions over ±55°: a click 60° clockwise outside the knob selects lround(115/27.5).
    {"SelectorByAngle",
     Control::Selector,
     4,
     5,
     0,
     {down(95 + 35 * std::sin(M_PI / 3), 238 - 35 * std::cos(M_PI / 3)), up()},
     4,
     {B, V(4), E}},
    {"SelectorBodyWraps", Control::Selector, 4, 5, 4, {down(95, 238), up()}, 0, {B, V(0), E}},
    {"SelectorBodyAdvances", Control::Selector, 4, 5, 1, {down(100, 240), up()}, 2, {B, V(2), E}},
    {"SelectorNoWheel", Control::Selector, 4, 5, 1, {wheel(1)}, 1, {}},
    // Three entries 34 points apart: the one nearest the click.
    {"RadioRowNearestEntry",
     Control::RadioRow,
     2,
     3,
     0,
     {down(95 + 30, 240), up()},
     2,
     {B, V(2), E}},
    {"RadioRowSameEntrySendsNoValue", Control::RadioRow, 2, 3, 1, {down(96, 238)}, 1, {B, E}},
    // A panel that goes away mid-drag ends the gesture it began, as the release would.
    {"ReleasedMidDragEndsTheGesture",
     Control::Knob,
     6,
     0,
     0,
     {down(95, 238), drag(95, 148), release()},
     3,
     {B, V(3), E}},
    {"SteppedReleasedMidClickDoesNotAdvance",
     Control::SteppedKnob,
     2,
     3,
     0,
     {down(95, 238), release()},
     0,
     {B, E}},
    {"ReleasedOutsideAGestureSendsNothing", Control::Knob, 6, 0, 2, {release()}, 2, {}},
    {"ReleasedAfterTheUpSendsNothingMore",
     Control::Knob,
     6,
     0,
     0,
     {down(95, 238), drag(95, 148), up(), release()},
     3,
     {B, V(3), E}},
};

class Gestures : public LiveUnitTest, public testing::WithParamInterface<GestureCase> {};

TEST_P(Gestures, ValueAndWhatTheHostHears) {
    const GestureCase& c = GetParam();
    Control k;
    k.type = c.type;
    k.param = 0;
    k.center = kAt;
    k.radius = c.type == Control::Knob || c.type == Control::SteppedKnob ||
                       c.type == Control::Selector || c.type == Control::TrimPot
                   ? 29
                   : 0;
    k.maxValue = c.maxValue;
    if (c.positions > 0) {
        k.labels.emplace();
        for (int i = 0; i < c.positions; ++i)
            k.labels->push_back(std::to_string(i));
    }
    PanelController pc(live.unit(), {190, 690}, "test",
                       {[] { return 0.0; }, [](const std::string&) { return 0.0; },
                        [](const std::string&, double) {}});
    pc.controls = {k};
    live.set(0, c.start);
    pc.poll();
    ASSERT_EQ(pc.controls[0].value, c.start);
    live.takeEvents();

    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Down:
            pc.mouseDown(s.at, s.clicks, s.shift);
            break;
        case Step::Drag:
            pc.mouseDragged(s.at, s.shift);
            break;
        case Step::Up:
            pc.mouseUp();
            break;
        case Step::Scroll:
            pc.scroll(s.at, s.delta, s.shift);
            break;
        case Step::Release:
            pc.releaseGesture();
            break;
        }
    }
    EXPECT_NEAR(pc.controls[0].value, c.expected, 1e-6);
    EXPECT_NEAR(live.get(0), c.expected, 1e-6);
    EXPECT_EQ(live.takeEvents(), c.heard);
    EXPECT_EQ(pc.activeControl, -1) << "no gesture left open";
}

INSTANTIATE_TEST_SUITE_P(Cases, Gestures, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(LiveUnitTest, TenPreciseWheelStepsEqualOneLine) {
    PanelController pc(live.unit(), {190, 690}, "test",
                       {[] { return 0.0; }, [](const std::string&) { return 0.0; }, {}});
    Control k;
    k.center = kAt;
    k.radius = 29;
    k.maxValue = 6;
    pc.controls = {k};
    live.set(0, 0);
    pc.poll();
    for (int i = 0; i < 10; ++i)
        pc.scroll(kAt, 0.1, false);
    EXPECT_NEAR(pc.controls[0].value, 0.04, 1e-6);
    const std::vector<HostEvent> heard = live.takeEvents();
    EXPECT_EQ(heard.size(), 10u) << "one value change each, no gestures";
    for (const HostEvent& e : heard)
        EXPECT_EQ(e.type, kAudioUnitEvent_ParameterValueChange);
}

TEST(HitTest, KnobRingReachesSixPointsBeyondTheRadius) {
    PanelController pc = offline();
    Control k;
    k.center = kAt;
    k.radius = 29;
    pc.controls = {k};
    EXPECT_EQ(pc.hit({95 + 35, 238}), 0);
    EXPECT_EQ(pc.hit({95, 238 - 35}), 0);
    EXPECT_EQ(pc.hit({95 + 35.01, 238}), -1);
    pc.controls[0].innerRadius = 10;
    EXPECT_EQ(pc.hit({95 + 9.99, 238}), -1) << "inside the ring's hole";
    EXPECT_EQ(pc.hit({95 + 10, 238}), 0);
}

TEST(HitTest, AreasByType) {
    struct Probe {
        const char* what;
        int32_t type;
        double radius;
        CGPoint at;
        bool hits;
    };
    const Probe probes[] = {
        {"toggle corner", Control::Toggle, 0, {95 + 20, 238 + 36}, true},
        {"toggle beside", Control::Toggle, 0, {95 + 20.1, 238}, false},
        {"toggle scaled", Control::Toggle, 1.5, {95 + 30, 238 - 54}, true},
        {"led above", Control::LedButton, 0, {95, 238 - 13}, true},
        {"led too far above", Control::LedButton, 0, {95, 238 - 13.1}, false},
        {"led over its legend", Control::LedButton, 0, {95, 238 + 26}, true},
        {"selector legend ring", Control::Selector, 20, {95, 238 - 42}, true},
        {"selector far below", Control::Selector, 20, {95, 238 + 25}, false},
        {"selector just below", Control::Selector, 20, {95, 238 + 24}, true},
        {"trim pot edge", Control::TrimPot, 10, {95 + 18, 238}, true},
        {"trim pot beyond", Control::TrimPot, 10, {95 + 18.1, 238}, false},
        {"radio last entry", Control::RadioRow, 0, {95 + 34 + 15, 238 + 11}, true},
        {"radio between rows", Control::RadioRow, 0, {95, 238 + 11.5}, false},
        {"radio beyond last", Control::RadioRow, 0, {95 + 34 + 15.5, 238}, false},
    };
    for (const Probe& p : probes) {
        PanelController pc = offline();
        Control c;
        c.type = p.type;
        c.center = kAt;
        c.radius = p.radius;
        c.labels = std::vector<std::string>{"A", "B", "C"};
        pc.controls = {c};
        EXPECT_EQ(pc.hit(p.at), p.hits ? 0 : -1) << p.what;
    }
}

TEST(HitTest, HiddenDrawerAndInvisibleControlsAreNotHitAndTheEarlierWins) {
    PanelController pc = offline();
    Control a, b;
    a.center = b.center = kAt;
    a.radius = b.radius = 29;
    pc.controls = {a, b};
    EXPECT_EQ(pc.hit(kAt), 0);
    pc.controls[0].inDrawer = true;
    EXPECT_EQ(pc.hit(kAt), 1);
    pc.drawerOpen = true;
    EXPECT_EQ(pc.hit(kAt), 0);
    pc.controls[0].visible = [](const PanelController&) { return false; };
    EXPECT_EQ(pc.hit(kAt), 1);
}

TEST_F(LiveUnitTest, LockedControlIsNotHitAndClicksDoNothing) {
    PanelController pc(live.unit(), {190, 690}, "test",
                       {[] { return 0.0; }, [](const std::string&) { return 0.0; }, {}});
    Control k;
    k.center = kAt;
    k.radius = 29;
    k.maxValue = 6;
    k.lockParam = 3;
    pc.controls = {k};
    live.set(3, 1);
    EXPECT_EQ(pc.hit(kAt), -1);
    pc.mouseDown(kAt, 2, false);
    pc.mouseDragged({95, 100}, false);
    pc.mouseUp();
    pc.scroll(kAt, 1, false);
    EXPECT_TRUE(live.takeEvents().empty());
    live.set(3, 0);
    EXPECT_EQ(pc.hit(kAt), 0);
}

TEST(Pointer, ViewPointsAreDividedByTheScaleBelowTheHeader) {
    PanelController pc = offline();
    Control k;
    k.center = kAt;
    k.radius = 29;
    pc.controls = {k};
    pc.scale = 1.5;
    pc.headerHeight = 20;
    const CGPoint p = pc.panelPoint({95 * 1.5, (238 + 20) * 1.5});
    EXPECT_DOUBLE_EQ(p.x, 95);
    EXPECT_DOUBLE_EQ(p.y, 238);
}

TEST(Pointer, HotSpotsComeFirstTheLastOneWinsAndDisabledOnesAreSkipped) {
    PanelController pc = offline();
    std::vector<int> fired;
    pc.hotSpots = {
        {CGRectMake(0, 0, 50, 50), [&](PanelController&, CGPoint) { fired.push_back(0); }, {}},
        {CGRectMake(10, 10, 10, 10), [&](PanelController&, CGPoint) { fired.push_back(1); }, {}},
        {CGRectMake(10, 10, 10, 10), [&](PanelController&, CGPoint) { fired.push_back(2); },
         [](const PanelController&) { return false; }},
    };
    pc.mouseDown({15, 15}, 1, false);
    pc.mouseDown({40, 40}, 1, false);
    EXPECT_EQ(fired, (std::vector<int>{1, 0}));
}

TEST(Pointer, AMouseHookThatTakesTheDownOwnsTheDragAndTheRelease) {
    PanelController pc = offline();
    std::vector<std::pair<int, CGPoint>> phases;
    pc.onMouse = [&](PanelController&, CGPoint p, int phase, int, bool) {
        phases.push_back({phase, p});
        return true;
    };
    pc.scale = 2;
    pc.mouseDown({20, 40}, 1, false);
    pc.mouseDragged({30, 60}, false);
    pc.mouseUp();
    ASSERT_EQ(phases.size(), 3u);
    EXPECT_EQ(phases[0].first, 0);
    EXPECT_EQ(phases[1].first, 1);
    EXPECT_DOUBLE_EQ(phases[1].second.y, 30);
    EXPECT_EQ(phases[2].first, 2);
    EXPECT_FALSE(pc.mouseCaptured);
}

// The grip at the bottom-right corner, with a store that records saves.
class Grip : public testing::Test {
protected:
    PanelController pc{nullptr,
                       {190, 690},
                       "tolvalite500m",
                       {[] { return 0.0; }, [](const std::string&) { return 0.0; },
                        [this](const std::string& key, double v) {
                            saved.push_back({key, v});
                        }}};
    std::vector<std::pair<std::string, double>> saved;
    int resized = 0;
    void SetUp() override {
        pc.onResize = [this] { ++resized; };
    }
    // View point of a panel point at the current scale.
    CGPoint view(double x, double y) const { return {x * pc.scale, y * pc.scale}; }
};

TEST_F(Grip, DragScalesLiveAndSavesOnlyAtTheRelease) {
    struct Case {
        double dx, dy, scale;
    };
    // 38 points right on the 190-point panel: 1.2. Vertical motion counts in the panel's
    // aspect. Limits: 0.75 and 2.0.
    for (const Case& c :
         {Case{38, 0, 1.2}, Case{0, 138, 1.2}, Case{38, 100, 1.2}, Case{10, 138, 1.2},
          Case{-57, 0, 0.75}, Case{247, 0, 2.0}, Case{-500, -1000, 0.75}}) {
        pc.scale = 1;
        saved.clear();
        resized = 0;
        const CGPoint start = view(185, 685);
        pc.mouseDown(start, 1, false);
        EXPECT_TRUE(pc.gripDragging);
        pc.mouseDragged({start.x + c.dx, start.y + c.dy}, false);
        EXPECT_NEAR(pc.scale, c.scale, 1e-12) << c.dx << ", " << c.dy;
        EXPECT_EQ(resized, 1);
        EXPECT_TRUE(saved.empty()) << "nothing saved during the drag";
        pc.mouseUp();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].first, "ZELVIK.tolvalite500m.uiScale");
        EXPECT_NEAR(saved[0].second, c.scale, 1e-12);
    }
}

TEST_F(Grip, TinyMovesDoNotResize) {
    const CGPoint start = view(185, 685);
    pc.mouseDown(start, 1, false);
    pc.mouseDragged({start.x + 0.7, start.y}, false); // 0.0037 of the scale
    EXPECT_EQ(pc.scale, 1.0);
    EXPECT_EQ(resized, 0);
    pc.mouseDragged({start.x + 0.8, start.y}, false);
    EXPECT_EQ(resized, 1);
    pc.mouseUp();
}

TEST_F(Grip, DoubleClickReturnsToOneAndSaves) {
    struct Case {
        double from, to;
        int resizes;
    };
    for (const Case& c : {Case{1.5, 1.0, 1}, Case{1.003, 1.003, 0}, Case{0.5, 1.0, 1}}) {
        pc.scale = c.from;
        saved.clear();
        resized = 0;
        pc.mouseDown(view(189, 689), 2, false);
        EXPECT_EQ(pc.scale, c.to);
        EXPECT_EQ(resized, c.resizes);
        ASSERT_EQ(saved.size(), 1u) << "saved in any case";
        EXPECT_EQ(saved[0].second, c.to);
        EXPECT_FALSE(pc.gripDragging);
    }
}

TEST_F(Grip, TheCornerSquareIsEighteenPoints) {
    pc.mouseDown(view(190 - 18, 689), 1, false);
    EXPECT_FALSE(pc.gripDragging) << "on the square's edge";
    pc.mouseDown(view(190 - 17.9, 690 - 17.9), 1, false);
    EXPECT_TRUE(pc.gripDragging);
    pc.mouseUp();
    pc.drawerHeight = 100;
    pc.drawerOpen = true;
    pc.mouseDown(view(185, 685), 1, false);
    EXPECT_FALSE(pc.gripDragging) << "the open drawer moves the corner down";
    pc.mouseDown(view(185, 785), 1, false);
    EXPECT_TRUE(pc.gripDragging);
}

} // namespace
} // namespace zk::ui::test
