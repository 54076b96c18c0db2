// The knobs as a saved state: what one instance saves, another loads to the bit; anything that
// is not a whole state of ours (or of a later format) is refused and changes nothing; a reader
// of a stream learns the whole length from the header alone.
#include "KnobState.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zk::plugin::test {
namespace {

std::vector<uint8_t> bytes(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (const uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

constexpr uint32_t kMagic = 'T' | 'L' << 8 | 'K' << 16 | uint32_t{'S'} << 24;

uint32_t bits(float v) {
    return std::bit_cast<uint32_t>(v);
}

TEST(KnobState, WhatOneInstanceSavesAnotherLoadsToTheBit) {
    ParameterValues a;
    const float knobs[kKnobCount] = {1.25f, 0.1f, 4.999f, 8.0f};
    for (uint32_t id = 0; id < kKnobCount; ++id)
        a.setKnob(id, knobs[id]);
    const auto saved = saveKnobs(a);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()),
              bytes({kMagic, 1, 4, 0, bits(1.25f), 1, bits(0.1f), 2, bits(4.999f), 3, bits(8)}));
    ParameterValues b;
    ASSERT_EQ(loadKnobs(saved, b), StateError::None);
    for (uint32_t id = 0; id < kKnobCount; ++id)
        EXPECT_EQ(bits(b.get(id)), bits(knobs[id])) << id;
}

TEST(KnobState, LaterKnobsAreSkippedAndValuesOutOfRangeClamped) {
    ParameterValues v;
    // A later release's state: an extra knob 9, the meter (never a knob), a value too high.
    EXPECT_EQ(loadKnobs(bytes({kMagic, 1, 3, 9, bits(1), 4, bits(1), 3, bits(50)}), v),
              StateError::None);
    EXPECT_EQ(v.get(3), 8.0f);
    EXPECT_EQ(v.get(0), 0.0f); // not in the state: as it was
}

TEST(KnobState, AnythingElseIsRefusedAndChangesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string foreign = "{\"version\": 1}";
    const struct {
        const char* what;
        std::vector<uint8_t> state;
        StateError error;
    } cases[] = {
        {"empty", {}, StateError::NotOurs},
        {"foreign", std::vector<uint8_t>(foreign.begin(), foreign.end()), StateError::NotOurs},
        {"magic only", bytes({kMagic}), StateError::Damaged},
        {"newer format", bytes({kMagic, 2, 0}), StateError::NewerVersion},
        {"version 0", bytes({kMagic, 0, 0}), StateError::Damaged},
        {"cut short", bytes({kMagic, 1, 2, 0, bits(3)}), StateError::Damaged},
        {"longer than it says", bytes({kMagic, 1, 0, 0}), StateError::Damaged},
        {"a count to exhaust memory", bytes({kMagic, 1, 0xFFFFFFFF}), StateError::Damaged},
        {"not a number", bytes({kMagic, 1, 2, 0, bits(3), 1, bits(nan)}), StateError::Damaged},
        {"infinite", bytes({kMagic, 1, 1, 2, bits(INFINITY)}), StateError::Damaged},
    };
    for (const auto& c : cases) {
        ParameterValues v;
        v.setKnob(0, 5.0f);
        EXPECT_EQ(loadKnobs(c.state, v), c.error) << c.what;
        EXPECT_EQ(v.get(0), 5.0f) << c.what;
        EXPECT_STRNE(describe(c.error), "") << c.what;
    }
}

// The header alone gives the state's length (what a reader of a longer stream takes) or the
// error loadKnobs would give; fewer bytes than a header are judged as far as they go.
TEST(KnobState, TheHeaderTellsTheWholeLengthOrTheError) {
    const std::string foreign = "garbage";
    const struct {
        const char* what;
        std::vector<uint8_t> header;
        StateError error;
        size_t length;
    } cases[] = {
        {"ours, four knobs", bytes({kMagic, 1, 4}), StateError::None, kKnobStateSize},
        {"ours, no knob", bytes({kMagic, 1, 0}), StateError::None, kKnobStateHeader},
        {"ours, the most entries", bytes({kMagic, 1, kKnobStateMaxEntries}), StateError::None,
         kKnobStateMaxSize},
        {"too many entries", bytes({kMagic, 1, kKnobStateMaxEntries + 1}), StateError::Damaged, 0},
        {"newer format", bytes({kMagic, 2, 4}), StateError::NewerVersion, 0},
        {"magic only", bytes({kMagic}), StateError::Damaged, 0},
        {"foreign", std::vector<uint8_t>(foreign.begin(), foreign.end()), StateError::NotOurs, 0},
        {"nothing", {}, StateError::NotOurs, 0},
    };
    for (const auto& c : cases) {
        size_t length = 0;
        EXPECT_EQ(knobStateLength(c.header, length), c.error) << c.what;
        if (c.error == StateError::None) {
            EXPECT_EQ(length, c.length) << c.what;
        }
    }
    ParameterValues v;
    const auto saved = saveKnobs(v);
    size_t length = 0;
    ASSERT_EQ(knobStateLength(saved, length), StateError::None);
    EXPECT_EQ(length, saved.size());
}

} // namespace
} // namespace zk::plugin::test
