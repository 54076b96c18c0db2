// The panel's view of the plug-in in an LV2 UI: what the host reports of the ports, clamped as
// the effect stores it, and what the reports say of the processing; the panel's edits back to
// the host as port writes.
#include "PortReports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zk::lv2::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Edits final : plugin::PanelLink::Host {
    std::vector<std::pair<uint32_t, float>> writes;
    std::vector<std::pair<uint32_t, bool>> gestures;
    void write(uint32_t id, float value) override { writes.emplace_back(id, value); }
    void gesture(uint32_t id, bool begin) override { gestures.emplace_back(id, begin); }
};

bool report(PortReports& reports, uint32_t port, float value) {
    return reports.portEvent(port, sizeof value, 0, &value);
}

TEST(PortReports, ReportsAreClampedToEachPortsRangeAndOthersIgnored) {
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
        {kPortTubeMeter, -0.5f, true, -0.5f},
        {kPortTubeMeter, -99, true, -20},
        // What the engine never reads: a host's own value before the plug-in ran (0 dB in
        // Qtractor), no report at all; the needle stays at rest.
        {kPortTubeMeter, 0, false, -20},
        {kPortTubeMeter, 10, false, -20},
        {kPortTubeMeter, kNaN, false, -20},
        {kPortLatency, 247, false, 0},
        {kFirstAudioPort, 1, false, 0},
        {1000, 1, false, 0},
    };
    for (const auto& c : cases) {
        Edits edits;
        plugin::PanelLink link(edits);
        PortReports reports(kLayouts[1], link);
        EXPECT_EQ(report(reports, c.port, c.reported), c.taken) << c.port << " " << c.reported;
        float value = 0;
        if (c.port < plugin::kParamCount) {
            ASSERT_TRUE(link.get(c.port, value));
            EXPECT_EQ(value, c.kept) << c.port;
        }
    }
}

TEST(PortReports, OnlyFourByteFloatsAreTaken) {
    Edits edits;
    plugin::PanelLink link(edits);
    PortReports reports(kLayouts[1], link);
    const double wide = 3.0;
    const float value = 3.0f;
    EXPECT_FALSE(reports.portEvent(kPortTube, sizeof wide, 0, &wide));
    EXPECT_FALSE(reports.portEvent(kPortTube, sizeof value, 1, &value)); // another protocol
    EXPECT_FALSE(reports.portEvent(kPortTube, sizeof value, 0, nullptr));
    float kept = -1;
    link.get(kPortTube, kept);
    EXPECT_EQ(kept, 0.0f);
}

TEST(PortReports, ActivityCountsMeterReportsAndFollowsTheEnabledPort) {
    using A = std::optional<std::pair<uint32_t, bool>>;
    Edits edits;
    plugin::PanelLink link(edits);
    PortReports reports(kLayouts[1], link);
    const auto activity = [&]() -> A {
        const auto a = link.activity();
        return a ? A{{a->processedBlocks, a->bypassed}} : A{};
    };
    EXPECT_EQ(activity(), A{}); // nothing known: the panel shows processing
    report(reports, kPortEnabled, 0);
    EXPECT_EQ(activity(), (A{{0, true}}));
    report(reports, kPortEnabled, 0.7f);
    EXPECT_EQ(activity(), A{});
    report(reports, kPortTubeMeter, -20);
    report(reports, kPortTubeMeter, -20); // unchanged values are blocks too
    EXPECT_EQ(activity(), (A{{2, false}}));
    report(reports, kPortEnabled, kNaN); // the default: enabled
    EXPECT_EQ(activity(), (A{{2, false}}));
    report(reports, kPortEnabled, -3); // clamped to 0: bypassed
    EXPECT_EQ(activity(), (A{{2, true}}));
}

TEST(PortReports, ThePanelWritesKnobsButNotTheMeter) {
    Edits edits;
    plugin::PanelLink link(edits);
    link.set(kPortTube, 9);
    link.set(kPortHigh, kNaN);
    link.set(kPortTubeMeter, 1);
    link.gesture(kPortBass, true);
    link.gesture(kPortTubeMeter, true);
    link.gesture(kPortBass, false);
    float tube = 0, high = -1, meter = 0;
    link.get(kPortTube, tube);
    link.get(kPortHigh, high);
    link.get(kPortTubeMeter, meter);
    EXPECT_EQ(tube, 8.0f);
    EXPECT_EQ(high, 0.0f);
    EXPECT_EQ(meter, -20.0f);
    ASSERT_EQ(edits.writes.size(), 2u); // the meter's write goes nowhere
    EXPECT_EQ(edits.writes[0], (std::pair<uint32_t, float>{kPortTube, 9.0f}));
    EXPECT_EQ(edits.writes[1].first, uint32_t{kPortHigh});
    EXPECT_EQ(edits.gestures,
              (std::vector<std::pair<uint32_t, bool>>{{kPortBass, true}, {kPortBass, false}}));
}

} // namespace
} // namespace zk::lv2::test
