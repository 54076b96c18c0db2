// The LV2 path runs the component's own code: any pattern of host blocks gives the output of the
// component's render cycle in 512-frame blocks of the same input and knobs.
#include "Renders.h"

#include <gtest/gtest.h>

namespace zk::lv2::test {
namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 2 * 48000;
const Knobs kKnobs{4.0f, 3.0f, 3.0f, 4.0f};

struct Pattern {
    const char* name;
    std::vector<uint32_t> blocks;
};

// Blocks that keep the engine's 32-frame control grid (every block a multiple of 32) give the
// same bits; above the unit's 4096 frames the wrapper slices.
const Pattern kGridPatterns[] = {
    {"512", {512}},
    {"32-64-96", {32, 64, 96}},
    {"4096", {4096}},
    {"longer than the maximum", {8192 + 32, 4096 * 3}},
};

// Any other block lengths: the engine steps its analog-layer fade-in at the start of every call
// as well as every 32 frames, so the first moments differ (by less than -100 dB), and once
// that fade-in has settled only float rounding is left (1-frame blocks: -131 dB).
const Pattern kOddPatterns[] = {
    {"1 frame", {1}},
    {"odd lengths", {7, 333, 1, 4097, 61}},
    {"one block", {kFrames}},
};

TEST(Equivalence, BlocksOnTheControlGridGiveTheComponentsBits) {
    for (const int channels : {1, 2}) {
        const Planar in = musicLike(channels, kFrames / 4, kRate);
        const Planar reference = renderComponent(in, kRate, kKnobs, 512);
        for (const Pattern& p : kGridPatterns)
            EXPECT_EQ(renderLv2(in, kRate, kKnobs, p.blocks), reference)
                << p.name << ", " << channels << " channel(s)";
    }
}

TEST(Equivalence, AnyBlockLengthsMatchTheComponentWithin100dB) {
    const Planar in = musicLike(2, kFrames, kRate);
    const Planar reference = renderComponent(in, kRate, kKnobs, 512);
    for (const Pattern& p : kOddPatterns) {
        const Planar out = renderLv2(in, kRate, kKnobs, p.blocks);
        EXPECT_LT(errorEnergyDb(out, reference), -100.0) << p.name;
        EXPECT_LT(errorEnergyDb(out, reference, kFrames * 3 / 4), -120.0) << p.name;
    }
}

} // namespace
} // namespace zk::lv2::test
