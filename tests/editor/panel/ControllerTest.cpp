// The panel controller against a real TolvaLite instance: construction with the saved scale,
// polling (values, meters' dead band, activity and bypass), the write rule, the travel mapping
// and the lock test. What the host hears is recorded by an event listener.
#include "LiveUnit.h"
#include "PanelController.h"

#include <cmath>
#include <map>
#include <memory>

namespace zk::ui::test {
namespace {

Control knob(AudioUnitParameterID param, float maxValue) {
    Control c;
    c.type = Control::Knob;
    c.param = param;
    c.center = {95, 238};
    c.radius = 29;
    c.maxValue = maxValue;
    return c;
}

// A controller on the live instance with a fake clock and a store of its own.
class ControllerTest : public LiveUnitTest {
protected:
    std::unique_ptr<PanelController> make(std::vector<Control> controls = {}) {
        PanelController::Services s;
        s.clock = [this] { return now; };
        s.readNumber = [this](const std::string& key) {
            auto it = store.find(key);
            return it == store.end() ? 0.0 : it->second;
        };
        s.writeNumber = [this](const std::string& key, double v) {
            store[key] = v;
            ++saves;
        };
        auto pc = std::make_unique<PanelController>(live.unit(), CGSize{190, 690}, "tolvalite500m",
                                                    std::move(s));
        pc->controls = std::move(controls);
        return pc;
    }

    double now = 1000;
    std::map<std::string, double> store;
    int saves = 0;
};

struct SavedScale {
    double stored;
    double expected;
};

TEST_F(ControllerTest, SavedScaleIsUsedWithinItsRange) {
    const SavedScale cases[] = {{0.5, 0.5},  {0.4, 0.4}, {2.0, 2.0},      {1.25, 1.25},
                                {0.3, 1.0},  {2.5, 1.0}, {0.39999, 1.0},  {NAN, 1.0},
                                {-1.0, 1.0}, {0, 1.0},   {INFINITY, 1.0}, {1e300, 1.0}};
    for (const SavedScale& c : cases) {
        store = {{"ZELVIK.tolvalite500m.uiScale", c.stored}};
        EXPECT_EQ(make()->scale, c.expected) << "stored " << c.stored;
    }
    store.clear();
    auto pc = make();
    EXPECT_EQ(pc->scale, 1.0) << "nothing stored";
    EXPECT_EQ(pc->scaleKey(), "ZELVIK.tolvalite500m.uiScale");
    pc.reset();
    EXPECT_EQ(saves, 0) << "neither construction nor destruction saves the scale";
}

TEST_F(ControllerTest, PollReadsValuesAndReportsOnlyChanges) {
    live.set(0, 2.5f);
    auto pc = make({knob(0, 6), knob(3, 8)});
    EXPECT_TRUE(pc->poll());
    EXPECT_EQ(pc->controls[0].value, 2.5f);
    EXPECT_FALSE(pc->poll()) << "nothing moved";
    live.set(3, 7.25f);
    EXPECT_TRUE(pc->poll());
    EXPECT_EQ(pc->controls[1].value, 7.25f);
    EXPECT_FALSE(pc->poll());
    EXPECT_TRUE(live.takeEvents().empty()) << "polling tells the host nothing";
}

TEST_F(ControllerTest, WatchedParametersMoveOnlyBeyondTheDeadBand) {
    auto pc = make();
    pc->watchedParams = {{0, 0.0f}};
    pc->poll();
    struct Step {
        float value;
        bool redraw;
        float last;
    };
    // Half the dead band is neither stored nor redrawn; twice it is.
    for (const Step& s : {Step{0.005f, false, 0.0f}, Step{0.02f, true, 0.02f},
                          Step{0.025f, false, 0.02f}, Step{0.0f, true, 0.0f}}) {
        live.set(0, s.value);
        EXPECT_EQ(pc->poll(), s.redraw) << s.value;
        EXPECT_EQ(pc->watchedParams[0].last, s.last) << s.value;
    }
}

TEST_F(ControllerTest, ProcessingFollowsBlocksBypassAndTheTimeout) {
    live.initialize();
    auto pc = make();
    EXPECT_TRUE(pc->processing);
    pc->poll();
    EXPECT_FALSE(pc->processing) << "an instance that never rendered is idle";

    struct Step {
        const char* what;
        int blocks;
        double advance;
        bool bypass;
        bool processing;
        bool redraw;
    };
    const Step steps[] = {
        {"a block arrives", 1, 0.0, false, true, true},
        {"0.59 s later", 0, 0.59, false, true, false},
        {"0.6 s after the count moved", 0, 0.01, false, false, true},
        {"blocks again", 2, 0.0, false, true, true},
        {"bypassed while blocks arrive", 1, 0.1, true, false, true},
        {"bypass off, blocks arrive", 1, 0.1, false, true, true},
    };
    for (const Step& s : steps) {
        live.setBypass(s.bypass);
        for (int b = 0; b < s.blocks; ++b)
            live.render();
        now += s.advance;
        EXPECT_EQ(pc->poll(), s.redraw) << s.what;
        EXPECT_EQ(pc->processing, s.processing) << s.what;
    }
}

TEST_F(ControllerTest, WithoutAUnitThePanelCountsAsProcessing) {
    PanelController pc(nullptr, {190, 690}, "x",
                       {[] { return 0.0; }, [](const std::string&) { return 0.0; }, {}});
    pc.controls = {knob(0, 6)};
    pc.controls[0].value = 1;
    pc.poll();
    EXPECT_TRUE(pc.processing);
    EXPECT_EQ(pc.controls[0].value, 1) << "a failed read leaves the value";
    EXPECT_EQ(pc.paramValue(7), 0.0f);
}

struct SetCase {
    const char* name;
    int32_t type;
    float start, request, stored;
    bool sent;
};

TEST_F(ControllerTest, SetClampsQuantisesAndSendsOnlyChanges) {
    const SetCase cases[] = {
        {"knob keeps fractions", Control::Knob, 0, 2.37f, 2.37f, true},
        {"stepped rounds", Control::SteppedKnob, 0, 2.37f, 2, true},
        {"stepped rounds half away", Control::SteppedKnob, 0, 2.5f, 3, true},
        {"knob above range", Control::Knob, 0, 6.7f, 6, true},
        {"stepped above range", Control::SteppedKnob, 0, 6.7f, 6, true},
        {"below range", Control::Knob, 3, -1, 0, true},
        {"trim pot keeps fractions", Control::TrimPot, 0, 0.5f, 0.5f, true},
        {"toggle rounds", Control::Toggle, 0, 0.6f, 1, true},
        {"same value", Control::Knob, 2.37f, 2.37f, 2.37f, false},
        {"same after rounding", Control::SteppedKnob, 2, 2.3f, 2, false},
        {"not a number", Control::Knob, 1, NAN, 1, false},
    };
    auto pc = make({knob(0, 6)});
    for (const SetCase& c : cases) {
        Control& k = pc->controls[0];
        k.type = c.type;
        live.set(0, c.start);
        pc->poll();
        ASSERT_EQ(k.value, c.start);
        live.takeEvents();
        pc->set(k, c.request);
        EXPECT_EQ(k.value, c.stored) << c.name;
        EXPECT_EQ(live.get(0), c.stored) << c.name;
        const std::vector<HostEvent> heard = live.takeEvents();
        if (c.sent)
            EXPECT_EQ(heard, std::vector<HostEvent>{changed(0, c.stored)}) << c.name;
        else
            EXPECT_TRUE(heard.empty()) << c.name;
        EXPECT_FALSE(pc->poll()) << c.name << ": the next poll finds nothing new";
    }
}

TEST_F(ControllerTest, GestureNotifiesBeginAndEnd) {
    auto pc = make({knob(2, 5)});
    pc->gesture(pc->controls[0], true);
    pc->gesture(pc->controls[0], false);
    EXPECT_EQ(live.takeEvents(), (std::vector<HostEvent>{began(2), ended(2)}));
}

struct TravelCase {
    const char* name;
    std::vector<float> taper;
    bool logarithmic;
    float minValue, maxValue;
    float value, position;
};

TEST(TravelMapping, BothWaysInSinglePrecision) {
    const TravelCase cases[] = {
        {"linear", {}, false, 0, 6, 3, 0.5f},
        {"linear offset", {}, false, -20, 3, -8.5f, 0.5f},
        {"taper", {0, 1, 10}, false, 0, 10, 5.5f, 0.75f},
        {"taper first segment", {0, 1, 10}, false, 0, 10, 0.5f, 0.25f},
        {"taper end", {0, 1, 10}, false, 0, 10, 10, 1},
        {"logarithmic", {}, true, 20, 20000, 632.455532f, 0.5f},
        {"logarithmic start", {}, true, 20, 20000, 20, 0},
        {"log without a positive minimum is linear", {}, true, 0, 10, 5, 0.5f},
        {"taper wins over log", {2, 4}, true, 2, 4, 3, 0.5f},
    };
    for (const TravelCase& c : cases) {
        Control k;
        k.taper = c.taper;
        k.logarithmic = c.logarithmic;
        k.minValue = c.minValue;
        k.maxValue = c.maxValue;
        EXPECT_NEAR(PanelController::toNorm(k, c.value), c.position, 1e-6) << c.name;
        EXPECT_NEAR(PanelController::fromNorm(k, c.position), c.value, 2e-6 * std::fabs(c.value))
            << c.name;
    }
    Control taper;
    taper.taper = {0, 1, 10};
    EXPECT_EQ(PanelController::toNorm(taper, -3), 0.0f) << "below the first breakpoint";
    EXPECT_EQ(PanelController::toNorm(taper, 11), 1.0f) << "above the last";
    EXPECT_EQ(PanelController::fromNorm(taper, 0.75f), 5.5f);
    Control empty; // a zero range divides by the guard, not by zero
    EXPECT_TRUE(std::isfinite(PanelController::toNorm(empty, 0)));
}

TEST_F(ControllerTest, LockValueIsLookedUpWatchedFirstThenControlsThenTheUnit) {
    auto pc = make({knob(0, 6), knob(1, 6)});
    Control& locked = pc->controls[0];
    locked.lockParam = 2; // SURROUND: not watched, not a control
    live.set(2, 0.5f);
    EXPECT_TRUE(pc->locked(locked)) << "a direct read of 0.5 locks";
    live.set(2, 0.49f);
    EXPECT_FALSE(pc->locked(locked));

    locked.lockParam = 1; // a control's copy counts, not the unit's value
    pc->controls[1].value = 1;
    live.set(1, 0);
    EXPECT_TRUE(pc->locked(locked));
    pc->watchedParams = {{1, 0.0f}}; // a watched entry wins over the control
    EXPECT_FALSE(pc->locked(locked));

    locked.lockParam = -1;
    pc->watchedParams = {{1, 1.0f}};
    EXPECT_FALSE(pc->locked(locked)) << "-1 never locks";
}

} // namespace
} // namespace zk::ui::test
