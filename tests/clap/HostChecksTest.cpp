// The test host itself, on probe plug-ins of ours: what it offers works (state through short
// reads and writes, events at their frames, in-place buffers, timers and watched descriptors,
// an allocation-free process()), and each rule a probe breaks is recorded as its fault.
#include "ClapHost.h"

#include <gtest/gtest.h>

namespace zk::clap::test {
namespace {

const std::string kProbe = "org.tolvalite.test.probe.";

class Probe : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = ClapModule::open(ZK_CLAP_PROBE, &error);
        ASSERT_NE(module, nullptr) << error;
    }
    // A probe, activated at 48 kHz for blocks up to 256 frames, its input a ramp.
    std::unique_ptr<ClapHost> start(const std::string& suffix, HostOptions options = {}) {
        auto host = std::make_unique<ClapHost>(*module, std::move(options));
        EXPECT_TRUE(host->create(kProbe + suffix));
        EXPECT_TRUE(host->activate(48000, 1, 256));
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < 256; ++i)
                host->input(0, c)[i] = static_cast<float>(i + 1) / 256.0f;
        return host;
    }
    std::unique_ptr<ClapModule> module;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

TEST_F(Probe, ParameterEventsTakeEffectAtTheirFrameAndOutputEventsComeBack) {
    for (const bool inPlace : {false, true}) {
        HostOptions options;
        options.inPlace = inPlace;
        auto host = start("clean", options);
        const float in20 = host->input(0, 1)[20];
        const ProcessResult r = host->process(64, {{10, 7, 1.0, ParamEvent::Value}});
        EXPECT_EQ(r.status, CLAP_PROCESS_CONTINUE);
        EXPECT_EQ(host->output(0, 1)[9], 0.5f * 10 / 256.0f) << inPlace;
        EXPECT_EQ(host->output(0, 1)[20], in20) << inPlace;
        ASSERT_EQ(r.events.size(), 1u);
        EXPECT_EQ(r.events[0].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ(r.events[0].time, 63u);
        EXPECT_EQ(r.events[0].id, 9u);
        // Nothing allocated or locked: the trap saw the probe's process() and found nothing.
        EXPECT_EQ(r.trapped.allocations + r.trapped.heapCalls + r.trapped.locks, 0);
        host->destroy();
        EXPECT_EQ(joined(host->record().faults()), "");
        EXPECT_EQ(joined(host->record().logs()), "") << "the probe saw the host misbehave";
    }
}

TEST_F(Probe, StateSurvivesShortReadsAndWritesAndStreamErrorsAreAnswered) {
    auto host = start("clean");
    host->flush({{0, 7, 0.25, ParamEvent::Value}});
    const std::optional<std::string> whole = host->saveState();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 12u);
    for (const uint64_t chunk : {1, 3, 5}) {
        EXPECT_EQ(host->saveState({chunk, -1}), whole) << chunk;
        ClapHost fresh(*module);
        ASSERT_TRUE(fresh.create(kProbe + "clean"));
        ASSERT_TRUE(fresh.loadState(*whole, {chunk, -1})) << chunk;
        EXPECT_EQ(fresh.paramValue(7), 0.25);
    }
    EXPECT_FALSE(host->saveState({0, 6})) << "a write error must fail the save";
    ClapHost fresh(*module);
    ASSERT_TRUE(fresh.create(kProbe + "clean"));
    EXPECT_FALSE(fresh.loadState(*whole, {4, 8})) << "a read error must fail the load";
    EXPECT_FALSE(fresh.loadState(whole->substr(0, 11))) << "a truncated state";
    EXPECT_FALSE(fresh.loadState(*whole + "x")) << "a state with bytes to spare";
    EXPECT_EQ(fresh.paramValue(7), 0.5) << "a refused state changed the value";
}

TEST_F(Probe, TimersAndWatchedDescriptorsRunOnTheMainThread) {
    auto host = start("clean");
    EXPECT_EQ(host->loop().timerCount(), 1u);
    EXPECT_EQ(host->loop().fdCount(), 1u);
    EXPECT_EQ(host->pollFds(0), 0) << "nothing to read yet";
    EXPECT_EQ(host->fireTimers(), 1);
    EXPECT_EQ(host->fireTimers(), 1);
    EXPECT_EQ(host->pollFds(1000), 1);
    EXPECT_EQ(host->paramValue(9), 2.0) << "both ticks came back through the pipe";
    host->runFor(0.2); // 20 ms timer: about ten more
    EXPECT_GE(host->paramValue(9).value_or(0), 5.0);
    host->destroy();
    EXPECT_EQ(host->loop().timerCount() + host->loop().fdCount(), 0u);
    EXPECT_EQ(joined(host->record().faults()), "");
}

TEST_F(Probe, AWithheldExtensionIsNotOffered) {
    // The probe needs the descriptor watch: without it, its init() refuses, and the host keeps
    // nothing of the instance.
    HostOptions options;
    options.withhold = {CLAP_EXT_POSIX_FD_SUPPORT};
    ClapHost host(*module, options);
    EXPECT_EQ(host.host()->get_extension(host.host(), CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
    EXPECT_NE(host.host()->get_extension(host.host(), CLAP_EXT_TIMER_SUPPORT), nullptr);
    EXPECT_FALSE(host.create(kProbe + "clean"));
    EXPECT_EQ(host.plugin(), nullptr);
}

// Each probe's one broken rule, and the fault the host must record for it.
struct Misdeed {
    const char* suffix;
    Fault fault;
    bool needsHeapOrLockTrap = false;
};
const Misdeed kMisdeeds[] = {
    {"alloc-in-process", Fault::NotRealTimeSafe},
    {"lock-in-process", Fault::NotRealTimeSafe, true},
    {"host-in-create", Fault::BeforeInit},
    {"rescan-on-audio", Fault::WrongThread},
    {"flush-request-on-audio", Fault::WrongThread},
    {"rescan-all-while-active", Fault::WrongState},
    {"unknown-timer", Fault::UnknownTimer},
    {"fd-twice", Fault::DuplicateFd},
    {"bad-fd", Fault::BadFd},
    {"keeps-timer", Fault::LeftRegistered},
    {"latency-outside-activate", Fault::WrongState},
    {"tail-off-audio", Fault::WrongThread},
    {"late-event", Fault::BadEvent},
    {"nan-output", Fault::NonFinite},
};

class ProbeMisdeed : public Probe, public ::testing::WithParamInterface<Misdeed> {};

TEST_P(ProbeMisdeed, IsRecordedAsItsFault) {
#ifndef ZK_LOCK_TRAP
    if (GetParam().needsHeapOrLockTrap) GTEST_SKIP() << "this build traps no mutex lock";
#endif
    auto host = start(GetParam().suffix);
    host->process(64, {{10, 7, 1.0, ParamEvent::Value}});
    host->runCallback();
    host->fireTimers();
    host->pollFds(0);
    host->destroy();
    EXPECT_TRUE(host->record().has(GetParam().fault)) << joined(host->record().faults());
}

INSTANTIATE_TEST_SUITE_P(Probes, ProbeMisdeed, ::testing::ValuesIn(kMisdeeds),
                         [](const ::testing::TestParamInfo<Misdeed>& m) {
                             std::string name = m.param.suffix;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

} // namespace
} // namespace zk::clap::test
