// The panel's view of the plug-in in an LV2 UI: the port mirror (what the host reports,
// clamped; what the reports say of the processing) and the stand-in unit the controller
// reaches through the platform runtime, as a real unit is reached.
#include "PortMirror.h"
#include "StandInUnit.h"

#include <zkplatform/AudioUnitHost.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zk::lv2::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(PortMirror, ReportsAreClampedToEachPortsRangeAndOthersIgnored) {
    const struct {
        uint32_t port;
        float reported;
        bool taken;
        float kept; // the parameter afterwards (knobs and meter)
    } cases[] = {
        {kPortBass, 2.5f, true, 2.5f},
        {kPortBass, 99, true, 6},
        {kPortHigh, -1, true, 0},
        {kPortSurround, 5.5f, true, 5},
        {kPortTube, kNaN, true, 0},
        {kPortTube, kInf, true, 0},
        {kPortTubeMeter, -7, true, -7},
        {kPortTubeMeter, 10, true, 3},
        {kPortTubeMeter, -99, true, -20},
        {kPortTubeMeter, kNaN, true, -20},
        {kPortLatency, 247, false, 0},
        {kFirstAudioPort, 1, false, 0},
        {1000, 1, false, 0},
    };
    for (const auto& c : cases) {
        PortMirror mirror;
        EXPECT_EQ(mirror.report(c.port, c.reported), c.taken) << c.port << " " << c.reported;
        if (PortMirror::hasParameter(c.port)) {
            EXPECT_EQ(mirror.parameter(c.port), c.kept) << c.port;
        }
    }
}

TEST(PortMirror, RenderStatusCountsMeterReportsAndFollowsTheEnabledPort) {
    using Status = std::optional<std::array<uint32_t, 2>>;
    PortMirror mirror;
    EXPECT_EQ(mirror.renderStatus(), Status{}); // nothing known: the panel shows processing
    mirror.report(kPortEnabled, 0);
    EXPECT_EQ(mirror.renderStatus(), (Status{{0, 1}}));
    mirror.report(kPortEnabled, 0.7f);
    EXPECT_EQ(mirror.renderStatus(), Status{});
    mirror.report(kPortTubeMeter, -20);
    mirror.report(kPortTubeMeter, -20); // unchanged values are blocks too
    EXPECT_EQ(mirror.renderStatus(), (Status{{2, 0}}));
    mirror.report(kPortEnabled, kNaN); // the default: enabled
    EXPECT_EQ(mirror.renderStatus(), (Status{{2, 0}}));
    mirror.report(kPortEnabled, -3); // clamped to 0: bypassed
    EXPECT_EQ(mirror.renderStatus(), (Status{{2, 1}}));
}

TEST(PortMirror, ThePanelWritesKnobsButNotTheMeter) {
    PortMirror mirror;
    mirror.setParameter(kPortTube, 9);
    mirror.setParameter(kPortHigh, kNaN);
    mirror.setParameter(kPortTubeMeter, 1);
    EXPECT_EQ(mirror.parameter(kPortTube), 8.0f);
    EXPECT_EQ(mirror.parameter(kPortHigh), 0.0f);
    EXPECT_EQ(mirror.parameter(kPortTubeMeter), -20.0f);
}

// What an event listener on the unit hears.
struct Heard {
    std::vector<std::pair<AudioUnitEventType, AudioUnitParameterValue>> events;
    static void proc(void* self, void*, const AudioUnitEvent* e, UInt64,
                     AudioUnitParameterValue v) {
        static_cast<Heard*>(self)->events.emplace_back(e->mEventType, v);
    }
};

TEST(StandInUnit, AnswersTheControllersCallsThroughTheRuntime) {
    PortMirror mirror;
    StandInUnit standIn(mirror);
    const AudioUnit unit = standIn.unit();
    ASSERT_NE(unit, nullptr);

    // Parameters: the mirror's values; writes clamped, the meter's ignored.
    mirror.report(kPortSurround, 3);
    AudioUnitParameterValue v = -1;
    EXPECT_EQ(AudioUnitGetParameter(unit, kPortSurround, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, 3.0f);
    EXPECT_EQ(AudioUnitSetParameter(unit, kPortBass, kAudioUnitScope_Global, 0, 7, 0), noErr);
    EXPECT_EQ(mirror.parameter(kPortBass), 6.0f);
    EXPECT_EQ(AudioUnitSetParameter(unit, kPortTubeMeter, kAudioUnitScope_Global, 0, 0, 0), noErr);
    EXPECT_EQ(mirror.parameter(kPortTubeMeter), -20.0f);
    EXPECT_EQ(AudioUnitGetParameter(unit, 5, kAudioUnitScope_Global, 0, &v),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitSetParameter(unit, 6, kAudioUnitScope_Global, 0, 0, 0),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Input, 0, &v),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, nullptr), paramErr);

    // The render status: unknown until the host reports, then 8 bytes, read-only.
    UInt32 status[3] = {7, 7, 7};
    UInt32 size = 8;
    EXPECT_EQ(AudioUnitGetProperty(unit, 64000, kAudioUnitScope_Global, 0, status, &size),
              kAudioUnitErr_InvalidProperty);
    mirror.report(kPortTubeMeter, -9);
    Boolean writable = true;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, 64000, kAudioUnitScope_Global, 0, &size, &writable),
              noErr);
    EXPECT_EQ(size, 8u);
    EXPECT_FALSE(writable);
    size = 12;
    EXPECT_EQ(AudioUnitGetProperty(unit, 64000, kAudioUnitScope_Global, 0, status, &size), noErr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(status[0], 1u);
    EXPECT_EQ(status[1], 0u);
    EXPECT_EQ(status[2], 7u);
    size = 4;
    EXPECT_EQ(AudioUnitGetProperty(unit, 64000, kAudioUnitScope_Global, 0, status, &size),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(AudioUnitGetProperty(unit, 64000, kAudioUnitScope_Output, 0, status, &size),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitGetProperty(unit, 64001, kAudioUnitScope_Global, 0, status, &size),
              kAudioUnitErr_InvalidProperty);

    // Nothing else: it is no effect.
    EXPECT_EQ(AudioUnitInitialize(unit), badComponentSelector);
    EXPECT_EQ(AudioUnitSetProperty(unit, 64000, kAudioUnitScope_Global, 0, status, 8),
              badComponentSelector);
    AudioTimeStamp stamp{};
    EXPECT_EQ(AudioUnitRender(unit, nullptr, &stamp, 0, 1, nullptr), badComponentSelector);

    // The controller's write reaches the runtime's listeners with the value the unit kept.
    Heard heard;
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(AUEventListenerCreate(&Heard::proc, &heard, nullptr, nullptr, 0, 0, &listener),
              noErr);
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = {unit, kPortHigh, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &event), noErr);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &event.mArgument.mParameter, 10, 0), noErr);
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].second, 6.0f);
    AUListenerDispose(listener);
}

TEST(StandInUnit, EveryPanelHasItsOwnUnit) {
    PortMirror a, b;
    StandInUnit first(a), second(b);
    ASSERT_NE(first.unit(), nullptr);
    ASSERT_NE(second.unit(), nullptr);
    EXPECT_NE(first.unit(), second.unit());
    b.report(kPortTube, 4);
    AudioUnitParameterValue v = -1;
    EXPECT_EQ(AudioUnitGetParameter(first.unit(), kPortTube, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(AudioUnitGetParameter(second.unit(), kPortTube, kAudioUnitScope_Global, 0, &v),
              noErr);
    EXPECT_EQ(v, 4.0f);
}

} // namespace
} // namespace zk::lv2::test
