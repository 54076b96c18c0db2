// Our .clap in the test host: what a scan shows, the ports and parameters, the latency as the
// host hears it, the timing of processed and bypassed output, the bypass crossfade, parameter
// events at their frames, and any pattern of host blocks against one size. Every test ends
// with no fault recorded: the host's thread, state and real-time checks all held.
#include "TolvaLiteRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk::clap::test {
namespace {

constexpr clap_id kBypass = 1000;

std::vector<std::string> features(const clap_plugin_descriptor_t& d) {
    std::vector<std::string> out;
    for (const char* const* f = d.features; f != nullptr && *f != nullptr; ++f)
        out.emplace_back(*f);
    return out;
}

TEST(TolvaLiteClap, DescribesItsTwoPluginsUnderOurDomain) {
    const auto descriptors = tolvaLite().descriptors();
    ASSERT_EQ(descriptors.size(), 2u);
    const struct {
        std::string id, name, layout;
    } expected[] = {{kMonoId, "TolvaLite (mono)", "mono"},
                    {kStereoId, "TolvaLite (stereo)", "stereo"}};
    for (size_t i = 0; i < 2; ++i) {
        const clap_plugin_descriptor_t& d = *descriptors[i];
        EXPECT_EQ(ClapModule::descriptorProblem(d), "");
        EXPECT_EQ(d.id, expected[i].id);
        EXPECT_EQ(d.name, expected[i].name);
        EXPECT_STREQ(d.vendor, "Zelvik");
        EXPECT_STREQ(d.url, "https://zelvik.audio/");
        EXPECT_STREQ(d.manual_url, "https://zelvik.audio/");
        EXPECT_STREQ(d.support_url, "https://zelvik.audio/");
        EXPECT_STREQ(d.version, ZK_PROJECT_VERSION);
        EXPECT_STREQ(d.description, "Harmonics enhancer: bass, high, surround and tube, closed "
                                    "by a true-peak limiter.");
        EXPECT_EQ(features(d),
                  (std::vector<std::string>{"audio-effect", "distortion", expected[i].layout}));
    }
    const clap_plugin_factory_t* f = tolvaLite().factory();
    EXPECT_EQ(f->get_plugin_descriptor(f, 2), nullptr);
    ClapHost host(tolvaLite());
    for (const char* other : {"org.example.no-such-plugin", "", "audio.zelvik.tolvalite",
                              "audio.zelvik.tolvalite.mono "})
        EXPECT_EQ(f->create_plugin(f, host.host(), other), nullptr) << other;
    EXPECT_EQ(f->create_plugin(f, host.host(), nullptr), nullptr);
    EXPECT_EQ(f->create_plugin(f, nullptr, kMonoId.c_str()), nullptr);
    EXPECT_TRUE(host.record().faults().empty());
}

TEST(TolvaLiteClap, HasOneMainPortEachWayThatMayBeUsedInPlace) {
    for (const int channels : {1, 2}) {
        ClapHost host(tolvaLite());
        ASSERT_TRUE(host.create(idFor(channels)));
        for (const bool input : {true, false}) {
            const std::vector<PortInfo> ports = host.ports(input);
            ASSERT_EQ(ports.size(), 1u);
            EXPECT_EQ(ports[0].flags, uint32_t{CLAP_AUDIO_PORT_IS_MAIN});
            EXPECT_EQ(ports[0].channels, uint32_t(channels));
            EXPECT_EQ(ports[0].type, channels == 1 ? "mono" : "stereo");
            EXPECT_EQ(ports[0].inPlacePair, host.ports(!input)[0].id);
        }
        EXPECT_TRUE(host.record().faults().empty());
    }
    // In place, the same bits.
    const Planar in = musicLike(2, 9000, 48000);
    Instance apart(2, 48000, {4, 3, 3, 4});
    HostOptions options;
    options.inPlace = true;
    Instance shared(2, 48000, {4, 3, 3, 4}, false, options);
    EXPECT_EQ(shared.render(in, {512, 77}), apart.render(in, {512, 77}));
    EXPECT_EQ(shared.faults() + apart.faults(), "");
}

TEST(TolvaLiteClap, ParametersAreTheTableAndTheHostsBypass) {
    ClapHost host(tolvaLite());
    ASSERT_TRUE(host.create(kStereoId));
    const std::vector<ParamInfo> params = host.params();
    ASSERT_EQ(params.size(), 6u);
    const struct {
        clap_id id;
        const char* name;
        double min, max, def;
        uint32_t flags;
    } expected[] = {
        {0, "BASS", 0, 6, 0, CLAP_PARAM_IS_AUTOMATABLE},
        {1, "HIGH", 0, 6, 0, CLAP_PARAM_IS_AUTOMATABLE},
        {2, "SURROUND", 0, 5, 0, CLAP_PARAM_IS_AUTOMATABLE},
        {3, "TUBE", 0, 8, 0, CLAP_PARAM_IS_AUTOMATABLE},
        {4, "TUBE METER", -20, 3, -20, CLAP_PARAM_IS_READONLY},
        {kBypass, "Bypass", 0, 1, 0,
         CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE},
    };
    for (size_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(params[i].id, expected[i].id);
        EXPECT_EQ(params[i].name, expected[i].name);
        EXPECT_EQ(params[i].module, "");
        EXPECT_EQ(params[i].min, expected[i].min) << expected[i].name;
        EXPECT_EQ(params[i].max, expected[i].max) << expected[i].name;
        EXPECT_EQ(params[i].def, expected[i].def) << expected[i].name;
        EXPECT_EQ(params[i].flags, expected[i].flags) << expected[i].name;
        EXPECT_EQ(host.paramValue(params[i].id), expected[i].def) << expected[i].name;
    }
    EXPECT_EQ(host.paramValue(77), std::nullopt);

    // Values as text in their units, and typed text back (clamped to the range).
    EXPECT_EQ(host.paramText(0, 2.5), "2.50");
    EXPECT_EQ(host.paramText(4, -12.34), "-12.3 dB");
    EXPECT_EQ(host.paramText(kBypass, 1), "On");
    EXPECT_EQ(host.paramText(kBypass, 0), "Off");
    EXPECT_EQ(host.paramText(0, NAN), std::nullopt);
    EXPECT_EQ(host.paramText(77, 1), std::nullopt);
    const struct {
        clap_id id;
        const char* text;
        std::optional<double> value;
    } parses[] = {
        {0, "2.5", 2.5},     {0, " 7 ", 6.0},        {3, "+4", 4.0},        {2, "-1", 0.0},
        {4, "-6 dB", -6.0},  {4, "-6dB", -6.0},      {0, "abc", {}},        {0, "", {}},
        {0, "2,5", {}},      {kBypass, "on", 1.0},   {kBypass, "OFF", 0.0}, {kBypass, " 1 ", 1.0},
        {kBypass, "0", 0.0}, {kBypass, "maybe", {}}, {77, "1", {}}};
    for (const auto& p : parses)
        EXPECT_EQ(host.paramParse(p.id, p.text), p.value) << p.id << " '" << p.text << "'";

    // The host's values while inactive, through flush; the meter takes none.
    host.flush({{0, 0, 4.5, ParamEvent::Value},
                {0, 4, 1.0, ParamEvent::Value},
                {0, kBypass, 1.0, ParamEvent::Value}});
    EXPECT_EQ(host.paramValue(0), 4.5);
    EXPECT_EQ(host.paramValue(4), -20.0);
    EXPECT_EQ(host.paramValue(kBypass), 1.0);
    EXPECT_TRUE(host.record().faults().empty());
}

TEST(TolvaLiteClap, ReportsTheWholeChainsLatencyAndTellsTheHostWhenItChanges) {
    ClapHost host(tolvaLite());
    ASSERT_TRUE(host.create(kStereoId));
    const struct {
        double rate;
        uint32_t latency;
        int toldBefore; // latency.changed calls so far
    } steps[] = {{44100, 233, 1}, {48000, 252, 2}, {96000, 492, 3},
                 {96000, 492, 3}, {48000, 252, 4}, {48000, 252, 4}};
    for (const auto& s : steps) {
        ASSERT_TRUE(host.activate(s.rate, 1, 512));
        EXPECT_EQ(host.latency(), s.latency) << s.rate;
        EXPECT_EQ(host.record().requests.latencyChanged, s.toldBefore) << s.rate;
        host.process(512);
        host.deactivate();
    }
    EXPECT_TRUE(host.record().faults().empty()); // changed() only ever inside activate()
}

TEST(TolvaLiteClap, AnImpulseComesOutExactlyAsLateAsReportedProcessedOrBypassed) {
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const int channels : {1, 2})
            for (const bool bypassed : {false, true}) {
                Instance plugin(channels, rate, {}, bypassed);
                const auto frames = static_cast<size_t>(rate / 10);
                Planar in(static_cast<size_t>(channels), std::vector<float>(frames));
                for (auto& ch : in)
                    ch[frames / 4] = 0.5f;
                const Planar out = plugin.render(in, {512, 77});
                const size_t latency = plugin.host.latency().value_or(0);
                for (const auto& ch : out)
                    EXPECT_EQ(peakFrame(ch), frames / 4 + latency)
                        << rate << " Hz, " << channels << " channel(s), bypassed " << bypassed;
                if (bypassed) {
                    EXPECT_EQ(out, delayed(in, latency));
                }
                EXPECT_EQ(plugin.faults(), "");
            }
}

// A 220 Hz sine at 0.25 steps by at most 0.0072 from sample to sample at 48 kHz. The host's
// bypass switched every 10 ms (turning back half-way through the 20 ms ramp) or every 50 ms,
// with knobs at rest or up: the output steps no further than the processed or the dry signal.
TEST(TolvaLiteClap, TheBypassCrossfadesWithoutAStep) {
    constexpr double kRate = 48000.0;
    const Planar in = sine(2, 48000, kRate, 220.0, 0.25f);
    const float dry = largestStep(in, 0);
    for (const std::vector<double>& knobs : {std::vector<double>{}, {4, 3, 3, 4}}) {
        const float processed = largestStep(Instance(2, kRate, knobs).render(in, {480}), 2000);
        for (const size_t every : {480, 2400}) {
            std::vector<At> switches;
            for (size_t f = 0, n = 0; f < in[0].size(); f += every, ++n)
                switches.push_back({f, kBypass, n % 2 == 0 ? 0.0 : 1.0});
            Instance plugin(2, kRate, knobs);
            const float step = largestStep(plugin.render(in, {480}, switches), 2000);
            EXPECT_LE(step, 1.1f * std::max(dry, processed))
                << "knobs " << knobs.size() << ", every " << every << " frames; dry " << dry
                << ", processed " << processed;
            EXPECT_EQ(plugin.faults(), "");
            RecordProperty("step_knobs" + std::to_string(knobs.size()) + "_every" +
                               std::to_string(every),
                           std::to_string(step));
        }
    }
}

// An event inside a block takes effect at its frame: the same output as a host block split
// there with the event first in the second part, different from the event a frame later, and
// up to its frame the output of no event at all.
TEST(TolvaLiteClap, AParameterEventInsideABlockTakesEffectFromItsFrame) {
    const Planar in = musicLike(2, 4800, 48000);
    const std::vector<At> at1000 = {{1000, 3, 8.0}};
    const Planar inside = Instance(2).render(in, {4800}, at1000);
    const Planar split = Instance(2).render(in, {1000, 3800}, at1000);
    const Planar later = Instance(2).render(in, {4800}, {{1001, 3, 8.0}});
    const Planar none = Instance(2).render(in, {1000, 3800});
    EXPECT_EQ(inside, split);
    EXPECT_NE(inside, later);
    for (size_t c = 0; c < 2; ++c) {
        const auto first = std::mismatch(inside[c].begin(), inside[c].end(), none[c].begin());
        EXPECT_GE(first.first - inside[c].begin(), 1000) << c;
    }
    EXPECT_GT(errorEnergyDb(inside, none, 1000 + 252), -40.0) << "TUBE at 8 changes the sound";
}

// Blocks on the engine's 256-frame grid give one size's bits; any other pattern of host
// blocks differs far below hearing once the engine has settled (the core's tolerance).
TEST(TolvaLiteClap, AnyPatternOfHostBlocksGivesTheOutputOfOneSize) {
    constexpr double kRate = 48000.0;
    const Planar in = musicLike(2, 48000, kRate);
    const std::vector<double> knobs = {4, 3, 3, 4};
    const Planar reference = Instance(2, kRate, knobs).render(in, {512});
    const std::vector<std::vector<uint32_t>> grid = {{256}, {1024, 256, 768}, {4096}, {8192}};
    for (const auto& pattern : grid)
        EXPECT_EQ(Instance(2, kRate, knobs).render(in, pattern), reference) << pattern[0];
    const std::vector<std::vector<uint32_t>> odd = {
        {1}, {7, 333, 1, 4097, 61}, {48000}, {2, 4096, 3, 1000}, {64}, {4095}};
    for (const auto& pattern : odd) {
        Instance plugin(2, kRate, knobs);
        const double db = errorEnergyDb(plugin.render(in, pattern), reference, 12000);
        EXPECT_LT(db, -110.0) << pattern[0] << " (" << pattern.size() << " sizes)";
        RecordProperty("error_db_" + std::to_string(pattern[0]), std::to_string(db));
        EXPECT_EQ(plugin.faults(), "");
    }
}

TEST(TolvaLiteClap, ProcessAndActiveFlushAllocateAndLockNothing) {
    Instance plugin(2, 48000, {4, 3, 3, 4});
    const Planar in = musicLike(2, 512, 48000);
    for (int block = 0; block < 50; ++block) {
        for (uint32_t c = 0; c < 2; ++c)
            std::copy(in[c].begin(), in[c].end(), plugin.host.input(0, c));
        const ProcessResult r =
            plugin.host.process(512, {{0, 0, 1.0 + block % 5, ParamEvent::Value},
                                      {100, kBypass, block % 7 == 0 ? 1.0 : 0.0, ParamEvent::Value},
                                      {300, 3, 2.0, ParamEvent::Mod},
                                      {511, 2, 5.0, ParamEvent::Value}});
        EXPECT_EQ(r.trapped.allocations + r.trapped.heapCalls + r.trapped.locks, 0) << block;
        const ProcessResult f = plugin.host.flush({{0, 1, 2.0, ParamEvent::Value}});
        EXPECT_EQ(f.trapped.allocations + f.trapped.heapCalls + f.trapped.locks, 0) << block;
    }
    plugin.host.reset();
    plugin.host.process(512);
    EXPECT_EQ(plugin.faults(), "");
}

} // namespace
} // namespace zk::clap::test
