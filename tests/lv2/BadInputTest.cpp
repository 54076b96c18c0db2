// Hosts that misuse the plug-in: unsupported sample rates, ports never connected or connected
// to null, empty blocks, runs outside activation, unknown port indices, no features at all.
// Each gets silence or the component's clamping and never a crash (the sanitizer build runs
// these too).
#include "Ports.h"
#include "Renders.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zk::lv2::test {
namespace {

constexpr uint32_t kFrames = 256;

// Every port connected; outputs pre-filled with a value the plug-in must overwrite.
struct Rig {
    Rig(double rate, const LV2_Feature* const* features)
        : plugin(1, rate, features), in(2, std::vector<float>(kFrames, 0.25f)),
          out(2, std::vector<float>(kFrames, 7.0f)) {
        if (!plugin.valid()) return;
        for (uint32_t p = 0; p < kFirstAudioPort; ++p)
            plugin.connect(p, &controls[p]);
        for (uint32_t c = 0; c < 2; ++c) {
            plugin.connect(kLayouts[1].audioIn(c), in[c].data());
            plugin.connect(kLayouts[1].audioOut(c), out[c].data());
        }
    }
    Instance plugin;
    float controls[kFirstAudioPort] = {3, 3, 3, 3, 99, 99, 1};
    Planar in, out;
};

bool silent(const Planar& p) {
    for (const auto& ch : p)
        for (const float v : ch)
            if (v != 0.0f) return false;
    return true;
}

TEST(BadInput, UnsupportedRatesGiveASilentInstanceAndALoggedError) {
    // The log names each rate as the host gave it: 7999.999 Hz is not 8000.
    const struct {
        double rate;
        const char* named;
    } cases[] = {{0.0, "of 0 Hz"},
                 {1.0e6, "of 1000000 Hz"},
                 {-48000.0, "of -48000 Hz"},
                 {std::numeric_limits<double>::quiet_NaN(), "of not a number Hz"},
                 {std::numeric_limits<double>::infinity(), "of inf Hz"},
                 {7999.0, "of 7999 Hz"},
                 {7999.999, "of 7999.999 Hz"},
                 {768000.0001, "of 768000.0001 Hz"}};
    for (const auto& [rate, named] : cases) {
        TestHost host;
        Rig rig(rate, host.features());
        ASSERT_TRUE(rig.plugin.valid()) << rate;
        rig.plugin.activate();
        rig.plugin.run(kFrames);
        EXPECT_TRUE(silent(rig.out)) << rate;
        EXPECT_EQ(rig.controls[kPortLatency], 0.0f) << rate;
        EXPECT_EQ(rig.controls[kPortTubeMeter], -20.0f) << rate;
        ASSERT_EQ(host.messages.size(), 1u) << rate;
        EXPECT_NE(host.messages[0].find("error: TolvaLite: a sample rate of"), std::string::npos)
            << host.messages[0];
        EXPECT_NE(host.messages[0].find(named), std::string::npos) << host.messages[0];
    }
}

TEST(BadInput, RunsOutsideActivationAreSilent) {
    TestHost host;
    Rig rig(48000.0, host.features());
    rig.plugin.run(kFrames); // before the first activate
    EXPECT_TRUE(silent(rig.out));
    rig.plugin.activate();
    rig.plugin.run(kFrames);
    EXPECT_FALSE(silent(rig.out));
    rig.plugin.deactivate();
    rig.out.assign(2, std::vector<float>(kFrames, 7.0f));
    rig.plugin.connect(kLayouts[1].audioOut(0), rig.out[0].data());
    rig.plugin.connect(kLayouts[1].audioOut(1), rig.out[1].data());
    rig.plugin.run(kFrames);
    EXPECT_TRUE(silent(rig.out));
}

TEST(BadInput, AnEmptyBlockWritesOnlyTheOutputControls) {
    TestHost host;
    Rig rig(48000.0, host.features());
    rig.plugin.activate();
    rig.plugin.run(0);
    EXPECT_EQ(rig.controls[kPortLatency], 252.0f);
    EXPECT_EQ(rig.controls[kPortTubeMeter], -20.0f);
    EXPECT_EQ(rig.out, Planar(2, std::vector<float>(kFrames, 7.0f)));
}

TEST(BadInput, PortsNeverConnectedOrConnectedToNull) {
    const Planar in = musicLike(2, kFrames, 48000.0);
    const Planar silence(2, std::vector<float>(kFrames, 0.0f));
    const Knobs knobs{3, 3, 3, 3};
    { // nothing connected at all
        TestHost host;
        Instance plugin(1, 48000.0, host.features());
        plugin.activate();
        plugin.run(kFrames);
        plugin.run(5000); // longer than the effect's largest slice
    }
    { // a null input reads as silence; a null output costs the other nothing
        TestHost host;
        Rig rig(48000.0, host.features());
        rig.plugin.connect(kLayouts[1].audioIn(0), nullptr);
        rig.plugin.connect(kLayouts[1].audioIn(1), nullptr);
        rig.plugin.activate();
        rig.plugin.run(kFrames);
        EXPECT_EQ(rig.out, renderLv2(silence, 48000.0, knobs, {kFrames}));

        Rig other(48000.0, host.features());
        other.in = in;
        other.plugin.connect(kLayouts[1].audioIn(0), other.in[0].data());
        other.plugin.connect(kLayouts[1].audioIn(1), other.in[1].data());
        other.plugin.connect(kLayouts[1].audioOut(1), nullptr);
        other.plugin.activate();
        other.plugin.run(kFrames);
        EXPECT_EQ(other.out[0], renderLv2(in, 48000.0, knobs, {kFrames})[0]);
        EXPECT_EQ(other.out[1], std::vector<float>(kFrames, 7.0f));
    }
    { // control ports left unconnected keep the knobs' defaults and the effect enabled
        TestHost host;
        Rig rig(48000.0, host.features());
        for (uint32_t p = 0; p < kFirstAudioPort; ++p)
            rig.plugin.connect(p, nullptr);
        rig.in = in;
        rig.plugin.connect(kLayouts[1].audioIn(0), rig.in[0].data());
        rig.plugin.connect(kLayouts[1].audioIn(1), rig.in[1].data());
        rig.plugin.activate();
        rig.plugin.run(kFrames);
        EXPECT_EQ(rig.out, renderLv2(in, 48000.0, {}, {kFrames}));
    }
}

TEST(BadInput, UnknownPortsAndMissingFeaturesAreHarmless) {
    const Planar in = musicLike(2, kFrames, 48000.0);
    float junk = 0.0f;
    Rig rig(48000.0, nullptr); // no features at all, not even the empty list
    ASSERT_TRUE(rig.plugin.valid());
    rig.plugin.connect(kLayouts[1].portCount(), &junk);
    rig.plugin.connect(0xFFFFFFFFu, &junk);
    rig.in = in;
    rig.plugin.connect(kLayouts[1].audioIn(0), rig.in[0].data());
    rig.plugin.connect(kLayouts[1].audioIn(1), rig.in[1].data());
    rig.plugin.activate();
    rig.plugin.run(kFrames);
    EXPECT_EQ(rig.out, renderLv2(in, 48000.0, {3, 3, 3, 3}, {kFrames}));
    EXPECT_EQ(junk, 0.0f);
    // The mono plug-in has no second channel: its port indices end after "out".
    TestHost host;
    Instance mono(0, 48000.0, host.features());
    mono.connect(kLayouts[0].portCount(), &junk);
    mono.activate();
    mono.run(kFrames);
    EXPECT_EQ(junk, 0.0f);
}

} // namespace
} // namespace zk::lv2::test
