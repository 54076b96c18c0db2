// What a host sees of one instance: the latency and meter outputs, the knob ports with the
// component's clamping, knob changes at block starts and a fresh start on every activation
// (bypass through lv2:enabled: BypassTest.cpp).
#include "Ports.h"
#include "Renders.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <lv2/state/state.h>

#include <cmath>
#include <memory>

namespace zk::lv2::test {
namespace {

// A stereo instance with every port connected to buffers of `frames`.
struct Rig {
    explicit Rig(double rate = 48000.0, uint32_t frames = 512, uint32_t index = 1)
        : plugin(index, rate, host.features()), layout(kLayouts[index]),
          in(layout.channels, std::vector<float>(frames)),
          out(layout.channels, std::vector<float>(frames)) {
        for (uint32_t p = 0; p < kFirstAudioPort; ++p)
            plugin.connect(p, &controls[p]);
        for (uint32_t c = 0; c < layout.channels; ++c) {
            plugin.connect(layout.audioIn(c), in[c].data());
            plugin.connect(layout.audioOut(c), out[c].data());
        }
    }
    TestHost host;
    Instance plugin;
    const Layout& layout;
    float controls[kFirstAudioPort] = {0, 0, 0, 0, 0, 0, 1};
    Planar in, out;
};

// The whole chain's delay: the limiter's look-ahead, which the unit reports, and the 5 frames
// of the resampling filters, which it leaves out.
TEST(Plugin, LatencyPortReportsTheChainsDelayFromTheFirstRun) {
    struct Case {
        double rate;
        float frames;
    };
    for (const Case c : {Case{44100.0, 233.0f}, Case{48000.0, 252.0f}, Case{96000.0, 492.0f}})
        for (const uint32_t index : {0u, 1u}) {
            Rig rig(c.rate, 16, index);
            rig.controls[kPortLatency] = -1.0f;
            rig.plugin.activate();
            rig.plugin.run(0); // a host asking for the latency before audio flows
            EXPECT_EQ(rig.controls[kPortLatency], c.frames) << c.rate << " Hz, plug-in " << index;
        }
}

TEST(Plugin, MeterPortCarriesTheTubeMeter) {
    Rig rig(48000.0, 4800);
    rig.plugin.activate();
    rig.plugin.run(4800);
    EXPECT_EQ(rig.controls[kPortTubeMeter], -20.0f); // silence keeps the needle at rest
    rig.in = musicLike(2, 4800, 48000.0, 0.8f);
    rig.plugin.connect(rig.layout.audioIn(0), rig.in[0].data());
    rig.plugin.connect(rig.layout.audioIn(1), rig.in[1].data());
    rig.controls[kPortTube] = 8.0f;
    for (int k = 0; k < 10; ++k)
        rig.plugin.run(4800);
    EXPECT_GT(rig.controls[kPortTubeMeter], -20.0f);
    EXPECT_LE(rig.controls[kPortTubeMeter], -0.5f);
}

TEST(Plugin, KnobPortsAreClampedAndNonFiniteValuesTakeTheDefault) {
    const Planar in = musicLike(2, 4096, 48000.0);
    struct Case {
        Knobs given, meant;
    };
    const Case cases[] = {
        {{10.0f, 7.0f, 99.0f, 8.5f}, {6.0f, 6.0f, 5.0f, 8.0f}},
        {{-1.0f, -0.5f, -3.0f, -8.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {{NAN, INFINITY, -INFINITY, 3.0f}, {0.0f, 0.0f, 0.0f, 3.0f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderLv2(in, 48000.0, c.given, {256}), renderLv2(in, 48000.0, c.meant, {256}))
            << c.given.bass << " " << c.given.high << " " << c.given.surround << " "
            << c.given.tube;
}

TEST(Plugin, KnobChangesAtBlockStartsMatchTheComponent) {
    const Planar in = musicLike(2, 48000, 48000.0);
    const std::vector<Change> changes = {
        {0, {0, 0, 0, 0}}, {8192, {6, 2, 5, 8}}, {16384, {1, 6, 0, 2}}, {30720, {3, 3, 3, 3}}};
    EXPECT_EQ(renderLv2(in, 48000.0, {}, {512}, nullptr, changes),
              renderComponent(in, 48000.0, {}, 512, changes));
}

TEST(Plugin, ActivationAfterRunningStartsFromAFreshEffect) {
    const uint32_t n = 9600;
    Rig rig(48000.0, n);
    rig.in = musicLike(2, static_cast<int>(n), 48000.0);
    rig.plugin.connect(rig.layout.audioIn(0), rig.in[0].data());
    rig.plugin.connect(rig.layout.audioIn(1), rig.in[1].data());
    rig.controls[kPortHigh] = 5.0f;
    rig.plugin.activate();
    rig.plugin.run(n);
    const Planar first = rig.out;
    rig.plugin.run(n); // history: filters, the engine's noise generators
    rig.plugin.deactivate();
    rig.plugin.activate();
    rig.plugin.run(n);
    EXPECT_EQ(rig.out, first);
}

TEST(Plugin, InPlaceBuffersGiveTheSameOutput) {
    const uint32_t n = 1000;
    const Planar in = musicLike(2, static_cast<int>(n), 48000.0);
    Rig rig(48000.0, n);
    rig.controls[kPortSurround] = 5.0f;
    Planar shared = in; // the host hands one buffer per channel for input and output
    for (uint32_t c = 0; c < 2; ++c) {
        rig.plugin.connect(rig.layout.audioIn(c), shared[c].data());
        rig.plugin.connect(rig.layout.audioOut(c), shared[c].data());
    }
    rig.plugin.activate();
    rig.plugin.run(n);
    EXPECT_EQ(shared, renderLv2(in, 48000.0, {0, 0, 5.0f, 0}, {n}));
}

TEST(Plugin, MonoPlugInMatchesTheMonoComponent) {
    const Planar in = musicLike(1, 24000, 44100.0);
    EXPECT_EQ(renderLv2(in, 44100.0, {5, 4, 5, 6}, {512}),
              renderComponent(in, 44100.0, {5, 4, 5, 6}, 512));
}

TEST(Plugin, DescriptorsAreTheTwoPlugIns) {
    ASSERT_NE(lv2_descriptor(0), nullptr);
    ASSERT_NE(lv2_descriptor(1), nullptr);
    EXPECT_STREQ(lv2_descriptor(0)->URI, kMonoUri);
    EXPECT_STREQ(lv2_descriptor(1)->URI, kStereoUri);
    EXPECT_EQ(lv2_descriptor(2), nullptr);
    EXPECT_NE(lv2_descriptor(1)->extension_data(LV2_STATE__interface), nullptr);
    EXPECT_EQ(lv2_descriptor(1)->extension_data("urn:nothing"), nullptr);
    EXPECT_EQ(lv2_descriptor(1)->extension_data(nullptr), nullptr);
}

} // namespace
} // namespace zk::lv2::test
