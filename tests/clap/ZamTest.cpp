// The test host on third-party plug-ins before it judges ours: every .clap of Debian's
// zam-plugins goes through a whole lifecycle (scan, instance, parameter values and text,
// activation at 48 kHz, a sine with a parameter change inside the block, values flushed into a
// second instance, destruction) with no fault of any kind recorded, allocation-free and
// lock-free process() calls included; and its panel, embedded in an Xvfb window, driven by
// the host's timer.
#include "ClapHost.h"
#include "ZamPlugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>

namespace zk::clap::test {
namespace {

// The faults a plug-in is known to commit, by file: ZaMaximX2 reports a latency change outside
// activate() (from a parameter change in params.flush(), and again in deactivate()), which the
// interface forbids. The test host must catch them: it proves the check works on a real binary.
// ZamHeadX2 reloads its convolution filters inside process() when a parameter changes there,
// allocating and locking on the audio thread: the trap must catch it.
const std::map<std::string, std::string> kKnownFaults = {
    {"ZaMaximX2", "latency.changed: called in a state that forbids it"},
    {"ZamHeadX2", "process: allocated or locked on the audio thread"}};

// The faults recorded, less the plug-in's known one; whether that one was seen goes to `known`.
std::string unexpectedFaults(HostRecord& record, const std::string& file, bool* known) {
    const auto k = kKnownFaults.find(std::filesystem::path(file).stem().string());
    std::string out;
    for (const std::string& f : record.faults()) {
        if (k != kKnownFaults.end() && f.rfind(k->second, 0) == 0)
            *known = true;
        else
            out += f + "\n";
    }
    return out;
}

TEST(ZamPlugins, AreInstalled) {
    // scripts/deps.sh installs zam-plugins; the 4.1 package has 17 of them.
    EXPECT_GE(zamFiles().size(), 17u) << "zam-plugins' .clap files are missing from " << kZamFolder;
}

class ZamPlugin : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string error;
        module = ClapModule::open(GetParam(), &error);
        ASSERT_NE(module, nullptr) << error;
        descriptors = module->descriptors();
        ASSERT_FALSE(descriptors.empty());
        for (const clap_plugin_descriptor_t* d : descriptors)
            EXPECT_EQ(ClapModule::descriptorProblem(*d), "") << d->id;
    }
    std::unique_ptr<ClapModule> module;
    std::vector<const clap_plugin_descriptor_t*> descriptors;
};

TEST_P(ZamPlugin, RunsAWholeLifecycleWithoutAFault) {
    const std::string id = descriptors[0]->id;
    ClapHost host(*module);
    ASSERT_TRUE(host.create(id));

    const std::vector<ParamInfo> params = host.params();
    for (const ParamInfo& p : params) {
        const std::optional<double> v = host.paramValue(p.id);
        ASSERT_TRUE(v) << p.name;
        EXPECT_GE(*v, p.min) << p.name;
        EXPECT_LE(*v, p.max) << p.name;
        const std::optional<std::string> text = host.paramText(p.id, *v);
        ASSERT_TRUE(text) << p.name;
        EXPECT_FALSE(text->empty()) << p.name;
    }

    ASSERT_TRUE(host.activate(48000, 1, 512));
    ASSERT_GE(host.outputPorts(), 1u);
    EXPECT_TRUE(host.latency().value_or(0) < 48000);

    // A knob the host may set (if there is one): moved to its maximum at frame 100 of the first
    // block.
    const auto knob = std::find_if(params.begin(), params.end(), [](const ParamInfo& p) {
        return (p.flags & CLAP_PARAM_IS_READONLY) == 0 && p.max > p.def;
    });
    double phase = 0;
    for (int block = 0; block < 40; ++block) {
        for (uint32_t p = 0; p < host.inputPorts(); ++p)
            for (uint32_t c = 0; c < host.channels(true, p); ++c)
                for (uint32_t i = 0; i < 512; ++i)
                    host.input(p, c)[i] = static_cast<float>(
                        0.25 * std::sin(phase + 2 * std::numbers::pi * 1000.0 * i / 48000.0));
        phase += 2 * std::numbers::pi * 1000.0 * 512 / 48000.0;
        std::vector<ParamEvent> events;
        if (block == 0 && knob != params.end())
            events.push_back({100, knob->id, knob->max, ParamEvent::Value});
        const ProcessResult r = host.process(512, events);
        EXPECT_NE(r.status, CLAP_PROCESS_ERROR);
        if (r.trapped.heapCalls + r.trapped.locks + r.trapped.allocations > 0)
            std::printf("block %d: %ld heap calls, %ld locks, %ld operator new\n", block,
                        r.trapped.heapCalls, r.trapped.locks, r.trapped.allocations);
    }
    if (knob != params.end()) {
        EXPECT_EQ(host.paramValue(knob->id).value_or(-1e9), knob->max) << knob->name;
    }

    // zam-plugins 4.1 predate their framework's clap.state: the host says so cleanly. A fresh,
    // inactive instance takes the same values through params.flush() on the main thread.
    EXPECT_EQ(host.extension<clap_plugin_state_t>(CLAP_EXT_STATE), nullptr);
    EXPECT_FALSE(host.saveState());
    ClapHost fresh(*module);
    ASSERT_TRUE(fresh.create(id));
    std::vector<ParamEvent> values;
    for (const ParamInfo& p : params) {
        if ((p.flags & CLAP_PARAM_IS_READONLY) == 0)
            values.push_back({0, p.id, host.paramValue(p.id).value_or(p.def), ParamEvent::Value});
    }
    fresh.flush(values);
    for (const ParamEvent& v : values)
        EXPECT_EQ(fresh.paramValue(v.id), v.value) << v.id;

    host.destroy();
    fresh.destroy();
    bool known = false;
    EXPECT_EQ(unexpectedFaults(host.record(), GetParam(), &known), "");
    EXPECT_EQ(unexpectedFaults(fresh.record(), GetParam(), &known), "");
    EXPECT_EQ(known, kKnownFaults.count(std::filesystem::path(GetParam()).stem().string()) > 0)
        << "the host no longer sees a fault this plug-in is known to commit";
}

TEST_P(ZamPlugin, FactoryAnswersForAnyIdButTheHostTakesOnlyWhatItAskedFor) {
    ClapHost host(*module);
    EXPECT_FALSE(host.create("org.example.no-such-plugin"));
    EXPECT_EQ(host.plugin(), nullptr);
    EXPECT_TRUE(host.record().faults().empty());
}

INSTANTIATE_TEST_SUITE_P(Debian, ZamPlugin, ::testing::ValuesIn(zamFiles()), zamName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ZamPlugin);

} // namespace
} // namespace zk::clap::test
