// The plug-in's state through the host's streams: a processor's state loads into another to the
// bit (through short reads too), into a controller (setComponentState), and the controller's
// (the same object's getState) into a processor; a state followed by more of a host's bytes is
// read to its own end; garbage, a state cut short, another plug-in's and a newer version's are
// refused and change nothing.
#include "TolvaRig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zk::vst3::test {
namespace {

// Knob values set through the host's parameter queue, one block processed.
void setKnobs(PlugIn& p, const std::vector<double>& plain) {
    for (ParamID id = 0; id < plain.size(); ++id)
        p.inputChanges().add(id, 0, normalizedKnob(id, plain[id]));
    renderBlocks(p, sine(2, 256, 441, 48000, 0.1f), 256);
}

std::vector<double> shownKnobs(PlugIn& p) {
    std::vector<double> v;
    for (const uint32 id : plugin::kKnobIds)
        v.push_back(
            p.controller().normalizedParamToPlain(id, p.controller().getParamNormalized(id)));
    return v;
}

std::string stateOf(PlugIn& p) {
    std::string bytes;
    EXPECT_TRUE(p.saveState(bytes));
    return bytes;
}

TEST(TolvaVst3State, RoundTripsToTheBitIntoAProcessorAndAController) {
    TolvaRig rig;
    ASSERT_TRUE(rig.ok());
    TolvaRig::start(*rig.plugIn, 2);
    setKnobs(*rig.plugIn, {1.25, 0.1, 4.999, 8});
    const std::string saved = stateOf(*rig.plugIn);
    ASSERT_EQ(saved.size(), plugin::kKnobStateSize);

    for (const int32 chunk : {0, 1, 7}) {
        SCOPED_TRACE("reads of at most " + std::to_string(chunk) + " bytes (0: any)");
        std::string error;
        std::unique_ptr<PlugIn> other = rig.make(2, error);
        ASSERT_NE(other, nullptr) << error;
        EXPECT_EQ(other->loadState(saved, chunk), kResultOk); // processor, then controller
        EXPECT_EQ(stateOf(*other), saved);
        const std::vector<double> shown = shownKnobs(*other);
        const double expected[] = {1.25, 0.1, 4.999, 8};
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_NEAR(shown[i], expected[i], 1e-6) << i;
        bool asked = false;
        for (const int32 flags : other->handler().restarts)
            asked = asked || (flags & kParamValuesChanged) != 0;
        EXPECT_TRUE(asked);
    }

    // The controller alone follows a processor's state; what the controller saves loads into
    // a processor (one object: the same knob values).
    std::string error;
    std::unique_ptr<PlugIn> shown = rig.make(1, error);
    ASSERT_NE(shown, nullptr) << error;
    MemoryStream toController(saved, 3);
    EXPECT_EQ(shown->controller().setComponentState(&toController), kResultOk);
    EXPECT_NEAR(shownKnobs(*shown)[3], 8.0, 1e-9);
    EXPECT_NE(stateOf(*shown), saved); // its processor keeps its own values
    MemoryStream fromController;
    ASSERT_EQ(rig.plugIn->controller().getState(&fromController), kResultOk);
    MemoryStream intoProcessor(fromController.bytes());
    EXPECT_EQ(shown->component().setState(&intoProcessor), kResultOk);
    EXPECT_EQ(stateOf(*shown), saved);
}

// Hosts that save the processor's and the controller's states into one stream (Ardour's
// chunks) read each from where it starts: the reader stops at the state's own end.
TEST(TolvaVst3State, AStateFollowedByMoreBytesIsReadToItsOwnEnd) {
    TolvaRig rig;
    ASSERT_TRUE(rig.ok());
    TolvaRig::start(*rig.plugIn, 2);
    setKnobs(*rig.plugIn, {3, 2, 1, 4});
    const std::string saved = stateOf(*rig.plugIn);
    std::string error;
    std::unique_ptr<PlugIn> other = rig.make(2, error);
    ASSERT_NE(other, nullptr) << error;
    MemoryStream stream(saved + saved + "List", 5);
    EXPECT_EQ(other->component().setState(&stream), kResultOk);
    EXPECT_EQ(stream.position(), static_cast<int64>(saved.size()));
    EXPECT_EQ(other->controller().setState(&stream), kResultOk);
    EXPECT_EQ(stream.position(), static_cast<int64>(2 * saved.size()));
    EXPECT_EQ(stateOf(*other), saved);
}

TEST(TolvaVst3State, GarbageCutShortForeignAndNewerStatesAreRefusedAndChangeNothing) {
    TolvaRig rig;
    ASSERT_TRUE(rig.ok());
    TolvaRig::start(*rig.plugIn, 2);
    setKnobs(*rig.plugIn, {3, 2, 1, 4});
    const std::string saved = stateOf(*rig.plugIn);
    std::string newer = saved;
    newer[4] = 2; // format version 2
    std::string notANumber = saved;
    const float nan = NAN;
    std::memcpy(notANumber.data() + 12 + 4, &nan, 4);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", "garbage"},
        {"another plug-in's", std::string(300, '\xff')},
        {"cut short", saved.substr(0, saved.size() - 1)},
        {"only the header", saved.substr(0, 12)},
        {"a newer version's", newer},
        {"a value that is no number", notANumber},
    };
    std::string error;
    std::unique_ptr<PlugIn> fresh = rig.make(2, error);
    ASSERT_NE(fresh, nullptr) << error;
    const std::vector<double> before = shownKnobs(*fresh);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream s1(c.bytes), s2(c.bytes), s3(c.bytes);
        EXPECT_EQ(rig.plugIn->component().setState(&s1), kResultFalse);
        EXPECT_EQ(stateOf(*rig.plugIn), saved);
        EXPECT_EQ(fresh->controller().setComponentState(&s2), kResultFalse);
        EXPECT_EQ(fresh->controller().setState(&s3), kResultFalse);
        EXPECT_EQ(shownKnobs(*fresh), before);
    }
    EXPECT_EQ(rig.plugIn->component().setState(nullptr), kInvalidArgument);
    EXPECT_EQ(rig.plugIn->component().getState(nullptr), kInvalidArgument);
    EXPECT_EQ(rig.plugIn->controller().setComponentState(nullptr), kInvalidArgument);
}

} // namespace
} // namespace zk::vst3::test
