// The knob values as CLAP state: saved through streams that move a few bytes at a time and
// loaded into a fresh instance, which then sounds the same to the bit; every kind of bad state
// refused with the knobs as they were; a failed allocation or stream an error answer.
#include "TolvaLiteRig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zk::clap::test {
namespace {

constexpr clap_id kBypass = 1000;

std::vector<double> knobValues(ClapHost& host) {
    std::vector<double> out;
    for (clap_id id = 0; id < 4; ++id)
        out.push_back(host.paramValue(id).value_or(-1));
    return out;
}

TEST(TolvaLiteState, SavedAndLoadedIntoAFreshInstanceSoundsTheSame) {
    const Planar in = musicLike(2, 24000, 48000);
    for (const uint64_t chunk : {0, 1, 3, 7}) {
        ClapHost saved(tolvaLite());
        ASSERT_TRUE(saved.create(kStereoId));
        saved.flush({{0, 0, 4.25, ParamEvent::Value},
                     {0, 1, 3.0, ParamEvent::Value},
                     {0, 2, 1.5, ParamEvent::Value},
                     {0, 3, 7.75, ParamEvent::Value},
                     {0, kBypass, 1.0, ParamEvent::Value}});
        const std::optional<std::string> state = saved.saveState({chunk});
        ASSERT_TRUE(state) << chunk;
        EXPECT_EQ(state->size(), 44u);

        Instance fresh(2);
        fresh.host.deactivate();
        ASSERT_TRUE(fresh.host.loadState(*state, {chunk})) << chunk;
        EXPECT_EQ(knobValues(fresh.host), (std::vector<double>{4.25, 3.0, 1.5, 7.75}));
        EXPECT_EQ(fresh.host.record().requests.paramsRescanFlags,
                  uint32_t{CLAP_PARAM_RESCAN_VALUES});
        EXPECT_EQ(fresh.host.paramValue(kBypass), 0.0) << "the bypass is the host's, not state";
        ASSERT_TRUE(fresh.host.activate(48000, 1, kMaxBlock));
        Instance same(2, 48000, {4.25, 3.0, 1.5, 7.75});
        EXPECT_EQ(fresh.render(in, {512}), same.render(in, {512})) << chunk;
        EXPECT_EQ(fresh.faults() + same.faults(), "");
        EXPECT_TRUE(saved.record().faults().empty());
    }
}

std::string bytesOf(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

TEST(TolvaLiteState, BadStatesAreRefusedAndTheKnobsStay) {
    ClapHost donor(tolvaLite());
    ASSERT_TRUE(donor.create(kMonoId));
    donor.flush(knobEvents({5, 5, 5, 5}));
    const std::string good = donor.saveState().value_or("");
    ASSERT_EQ(good.size(), 44u);
    std::string newer = good;
    newer.replace(4, 4, bytesOf(2));
    std::string nan = good;
    nan.replace(12 + 4, 4, bytesOf(0x7fc00000));
    const struct {
        const char* name;
        std::string bytes;
        StreamShape shape;
    } cases[] = {
        {"empty", "", {}},
        {"cut inside the magic", "TLK", {}},
        {"cut short", good.substr(0, 20), {}},
        {"another plug-in's", "RIFF\x24\0\0\0WAVEfmt " + std::string(32, '\0'), {}},
        {"a later format version", newer, {}},
        {"a value that is not a number", nan, {}},
        {"one byte too long", good + "x", {}},
        {"endless", good + std::string(100000, 'x'), {7}},
        {"a stream that fails", good, {5, 20}},
    };
    for (const auto& c : cases) {
        ClapHost host(tolvaLite());
        ASSERT_TRUE(host.create(kMonoId));
        host.flush(knobEvents({1, 2, 3, 4}));
        EXPECT_FALSE(host.loadState(c.bytes, c.shape)) << c.name;
        EXPECT_EQ(knobValues(host), (std::vector<double>{1, 2, 3, 4})) << c.name;
        EXPECT_EQ(host.record().requests.paramsRescan, 0) << c.name;
        ASSERT_FALSE(host.record().logs().empty()) << c.name << ": no reason in the host's log";
        EXPECT_NE(host.record().logs().back().find("the knobs stay as they were"),
                  std::string::npos)
            << host.record().logs().back();
        EXPECT_TRUE(host.record().faults().empty()) << c.name;
    }
}

TEST(TolvaLiteState, AStreamThatRefusesTheStateIsAnErrorAnswer) {
    for (const int64_t failFrom : {0, 1, 20, 43}) {
        ClapHost host(tolvaLite());
        ASSERT_TRUE(host.create(kMonoId));
        EXPECT_FALSE(host.saveState({3, failFrom})) << failFrom;
        EXPECT_TRUE(host.record().faults().empty());
    }
}

// Every allocation the save makes (the host's stream stores the bytes) failed in turn: an
// error answer each time, success once none is left to fail. The load makes none at all.
TEST(TolvaLiteState, FailedAllocationsOverSaveAndLoadAreErrorAnswers) {
    ClapHost host(tolvaLite());
    ASSERT_TRUE(host.create(kStereoId));
    host.flush(knobEvents({1, 2, 3, 4}));
    const auto* state = host.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    ASSERT_NE(state, nullptr);
    int failures = 0;
    for (long n = 0;; ++n) {
        MemoryOutStream out({5});
        bool ok = false;
        bool reached = false;
        {
            const trap::FailAt fail(n);
            ok = state->save(host.plugin(), out.stream());
            reached = fail.reached();
        }
        if (!reached) {
            EXPECT_TRUE(ok) << n;
            EXPECT_EQ(out.bytes().size(), 44u);
            break;
        }
        EXPECT_FALSE(ok) << "allocation " << n << " failed, yet the save succeeded";
        ++failures;
    }
    EXPECT_GE(failures, 1) << "the host's stream allocates: the failures were not reached";
    const std::string saved = host.saveState().value_or("");
    MemoryInStream in(saved, {3});
    bool reached = true;
    {
        const trap::Watch watch;
        const trap::FailAt fail(0);
        EXPECT_TRUE(state->load(host.plugin(), in.stream()));
        reached = fail.reached();
        EXPECT_EQ(watch.counts().heapCalls + watch.counts().allocations, 0);
    }
    EXPECT_FALSE(reached);
    RecordProperty("save_allocation_failures", std::to_string(failures));
    EXPECT_TRUE(host.record().faults().empty());
}

} // namespace
} // namespace zk::clap::test
