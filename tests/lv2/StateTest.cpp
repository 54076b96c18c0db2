// Saving and restoring the knob values through the host's state interface, with damaged
// states handled knob by knob and reported through the host's log.
#include "AllocationTrap.h"
#include "Ports.h"
#include "TestHost.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace zk::lv2::test {
namespace {

struct Value {
    LV2_URID type = 0;
    std::string bytes;
    uint32_t flags = 0;
};
using State = std::map<LV2_URID, Value>;

LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                       uint32_t type, uint32_t flags) {
    (*static_cast<State*>(handle))[key] = {type, std::string(static_cast<const char*>(value), size),
                                           flags};
    return LV2_STATE_SUCCESS;
}

const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                     uint32_t* flags) {
    const auto& state = *static_cast<const State*>(handle);
    const auto found = state.find(key);
    if (found == state.end()) return nullptr;
    *size = found->second.bytes.size();
    *type = found->second.type;
    *flags = found->second.flags;
    return found->second.bytes.data();
}

template <typename T> std::string bytesOf(T v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

const LV2_State_Interface& stateOf(const Instance& plugin) {
    return *static_cast<const LV2_State_Interface*>(
        plugin.descriptor->extension_data(LV2_STATE__interface));
}

struct Rig {
    Rig() : plugin(1, 48000.0, host.features()) {
        for (uint32_t p = 0; p < kFirstAudioPort; ++p)
            plugin.connect(p, &controls[p]);
        plugin.activate();
    }
    LV2_URID key(uint32_t id) {
        return host.map(std::string(kStateKeyPrefix) + kControlSymbols[id]);
    }
    State save() {
        State state;
        EXPECT_EQ(stateOf(plugin).save(plugin.handle, &store, &state, 0, nullptr),
                  LV2_STATE_SUCCESS);
        return state;
    }
    // The four knobs as the plug-in saves them.
    std::vector<float> knobs() {
        const State state = save();
        std::vector<float> v;
        for (uint32_t id = 0; id < kKnobCount; ++id) {
            float f = NAN;
            const auto found = state.find(key(id));
            if (found != state.end() && found->second.bytes.size() == sizeof f)
                std::memcpy(&f, found->second.bytes.data(), sizeof f);
            v.push_back(f);
        }
        return v;
    }
    LV2_State_Status restore(const State& state) {
        return stateOf(plugin).restore(plugin.handle, &retrieve, const_cast<State*>(&state), 0,
                                       nullptr);
    }
    TestHost host;
    Instance plugin;
    float controls[kFirstAudioPort] = {1, 2, 3, 4, 0, 0, 1};
};

TEST(State, SavesTheFourKnobsAsPortableFloats) {
    Rig rig;
    rig.plugin.run(0);
    const State state = rig.save();
    ASSERT_EQ(state.size(), kKnobCount);
    for (uint32_t id = 0; id < kKnobCount; ++id) {
        const Value& v = state.at(rig.key(id));
        EXPECT_EQ(rig.host.unmap(v.type), LV2_ATOM__Float);
        EXPECT_EQ(v.flags, uint32_t{LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE});
        EXPECT_EQ(v.bytes, bytesOf(static_cast<float>(id + 1)));
    }
}

TEST(State, RestoreTakesEachKnobOnItsOwn) {
    struct Case {
        const char* name;
        // Per knob: atom type URI ("" = absent) and its bytes.
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<float> knobs;          // afterwards
        std::vector<std::string> messages; // substrings, in order
    };
    const std::string f = LV2_ATOM__Float;
    const Case cases[] = {
        {"all four",
         {{f, bytesOf(2.5f)}, {f, bytesOf(0.0f)}, {f, bytesOf(5.0f)}, {f, bytesOf(8.0f)}},
         {2.5f, 0.0f, 5.0f, 8.0f},
         {}},
        {"none: left to the ports", {{"", ""}, {"", ""}, {"", ""}, {"", ""}}, {1, 2, 3, 4}, {}},
        {"one missing",
         {{f, bytesOf(6.0f)}, {"", ""}, {f, bytesOf(1.0f)}, {f, bytesOf(1.0f)}},
         {6, 2, 1, 1},
         {"warning: TolvaLite: the state has no HIGH value; it stays at 2"}},
        {"out of range",
         {{f, bytesOf(9.0f)}, {f, bytesOf(-1.0f)}, {f, bytesOf(5.0f)}, {f, bytesOf(8.0f)}},
         {6, 0, 5, 8},
         {"BASS value 9 is outside 0 to 6; clamped", "HIGH value -1 is outside 0 to 6; clamped"}},
        {"other numbers",
         {{LV2_ATOM__Double, bytesOf(2.5)},
          {LV2_ATOM__Int, bytesOf(int32_t{3})},
          {LV2_ATOM__Long, bytesOf(int64_t{4})},
          {f, bytesOf(1.0f)}},
         {2.5f, 3, 4, 1},
         {}},
        {"wrong types and sizes",
         {{LV2_ATOM__String, std::string("3\0", 2)},
          {f, bytesOf(1.0)},
          {f, bytesOf(NAN)},
          {LV2_ATOM__Bool, bytesOf(int32_t{1})}},
         {1, 2, 3, 4},
         {"BASS value is not a number", "HIGH value is not a number",
          "SURROUND value is not a number", "TUBE value is not a number"}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.plugin.run(0);
        State state;
        for (uint32_t id = 0; id < kKnobCount; ++id)
            if (!c.values[id].first.empty())
                state[rig.key(id)] = {rig.host.map(c.values[id].first), c.values[id].second, 0};
        state[rig.host.map(std::string(kStateKeyPrefix) + "volume")] = {
            rig.host.map(f), bytesOf(1.0f), 0}; // a key this version does not know
        rig.host.messages.clear();
        EXPECT_EQ(rig.restore(state), LV2_STATE_SUCCESS) << c.name;
        EXPECT_EQ(rig.knobs(), c.knobs) << c.name;
        ASSERT_EQ(rig.host.messages.size(), c.messages.size()) << c.name;
        for (size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_NE(rig.host.messages[i].find(c.messages[i]), std::string::npos)
                << c.name << ": " << rig.host.messages[i];
    }
}

TEST(State, RestoredValuesStandUntilTheHostMovesAPort) {
    Rig rig;
    rig.plugin.run(16);
    State state;
    for (uint32_t id = 0; id < kKnobCount; ++id)
        state[rig.key(id)] = {rig.host.map(LV2_ATOM__Float), bytesOf(5.0f), 0};
    rig.restore(state);
    rig.plugin.run(16);
    EXPECT_EQ(rig.knobs(), (std::vector<float>{5, 5, 5, 5}));
    rig.controls[kPortTube] = 0.5f;
    rig.plugin.run(16);
    EXPECT_EQ(rig.knobs(), (std::vector<float>{5, 5, 5, 0.5f}));
}

TEST(State, OnAFreshInstanceThePortsWin) {
    // A host loading a session restores the state and sets the ports before the first run; the
    // ports are what it shows, and a state saved before the last port change is stale.
    Rig rig;
    State state;
    for (uint32_t id = 0; id < kKnobCount; ++id)
        state[rig.key(id)] = {rig.host.map(LV2_ATOM__Float), bytesOf(0.0f), 0};
    rig.restore(state);
    rig.plugin.run(16);
    EXPECT_EQ(rig.knobs(), (std::vector<float>{1, 2, 3, 4}));
}

TEST(State, WithoutAMapNothingIsSavedOrRestored) {
    TestHost host;
    Instance plugin(0, 48000.0, host.features(false, true));
    ASSERT_TRUE(plugin.valid());
    State state;
    const LV2_State_Interface& iface = stateOf(plugin);
    EXPECT_EQ(iface.save(plugin.handle, &store, &state, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_EQ(iface.restore(plugin.handle, &retrieve, &state, 0, nullptr),
              LV2_STATE_ERR_NO_FEATURE);
    EXPECT_TRUE(state.empty());
    // A map passed with the call serves as well.
    const LV2_Feature mapEntry{LV2_URID__map, &host.mapFeature};
    const LV2_Feature* withMap[] = {&mapEntry, nullptr};
    EXPECT_EQ(iface.save(plugin.handle, &store, &state, 0, withMap), LV2_STATE_SUCCESS);
    EXPECT_EQ(state.size(), kKnobCount);
}

} // namespace
} // namespace zk::lv2::test

namespace zk::lv2::test {
namespace {

// Every allocation of a save or a restore, the host's own included, failing in turn: each time
// an error answer and nothing thrown into the host, until one runs through.
TEST(State, AFailedAllocationAnywhereIsAnErrorAnswerNeverAnAbort) {
    Rig rig;
    rig.plugin.run(0);
    const State saved = rig.save();
    for (const bool saving : {true, false}) {
        bool completed = false;
        long failures = 0;
        for (long n = 0; n < 10000 && !completed; ++n) {
            State state;
            LV2_State_Status status;
            bool failed;
            {
                zk::test::trap::FailAt fail(n);
                status =
                    saving ? stateOf(rig.plugin).save(rig.plugin.handle, &store, &state, 0, nullptr)
                           : rig.restore(saved);
                failed = fail.reached();
            }
            if (failed) {
                ++failures;
                EXPECT_NE(status, LV2_STATE_SUCCESS) << (saving ? "save" : "restore") << " " << n;
            } else {
                EXPECT_EQ(status, LV2_STATE_SUCCESS) << (saving ? "save" : "restore");
                completed = true;
            }
        }
        EXPECT_TRUE(completed);
        EXPECT_GT(failures, 0) << "the state's work allocates: each allocation is tried";
    }
    EXPECT_EQ(rig.knobs(), (std::vector<float>{1, 2, 3, 4}));
}

} // namespace
} // namespace zk::lv2::test
