// The VST3 plug-in runs the same core as every other format: at the same block size, with the
// same knobs and the same changes at the same frames, its output is the other builds' output to
// the bit. The other builds are loaded as their hosts load them.
#ifdef ZK_HAVE_CLAP
#include "ClapBinary.h"
#endif
#include "Lv2Binary.h"
#include "TolvaRig.h"

#include <gtest/gtest.h>

namespace zk::vst3::test {
namespace {

using Renderer = Planar (*)(const Planar&, double, const std::vector<float>&, int32,
                            const std::vector<Setting>&);
const struct {
    const char* name;
    Renderer render;
} kOtherBuilds[] = {
    {"LV2", &renderLv2Binary},
#ifdef ZK_HAVE_CLAP
    {"CLAP", &renderClapBinary},
#endif
};

Planar renderVst3(TolvaRig& rig, const Planar& in, double rate, const std::vector<float>& knobs,
                  int32 block, const std::vector<Setting>& settings) {
    std::unique_ptr<PlugIn> p = rig.started(static_cast<int>(in.size()), rate, knobs, block);
    if (p == nullptr) return {};
    return renderBlocks(*p, in, block, [&](int64 frame) {
        for (const Setting& s : settings)
            if (s.frame == frame)
                p->inputChanges().add(s.id, 0,
                                      s.id == kBypass ? s.value : normalizedKnob(s.id, s.value));
    });
}

TEST(TolvaVst3Equivalence, TheSameBlocksGiveTheOtherBuildsOutputToTheBit) {
    TolvaRig rig(0);
    ASSERT_NE(rig.module, nullptr);
    constexpr int64 kFrames = 16384;
    // Changes at the starts of blocks: a quarter in, TUBE up; half-way, bypassed; then BASS
    // down while bypassed; three quarters in, processed again.
    const auto moves = [](int32 block) {
        const auto at = [&](int64 frame) { return frame / block * block; };
        return std::vector<Setting>{{at(kFrames / 4), kTube, 8},
                                    {at(kFrames / 2), kBypass, 1},
                                    {at(kFrames * 9 / 16), kBass, 0},
                                    {at(kFrames * 3 / 4), kBypass, 0}};
    };
    const struct {
        double rate;
        int32 block;
        std::vector<float> knobs;
        std::vector<Setting> settings;
    } cases[] = {
        {48000, 512, {4, 3, 3, 4}, {}},
        {48000, 64, {4, 3, 3, 4}, moves(64)},
        {44100, 1024, {1, 5, 2, 7}, moves(1024)},
        {96000, 333, {0, 0, 0, 0}, moves(333)},
    };
    for (const int channels : {1, 2})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(channels) + " channel(s), " + std::to_string(c.rate) +
                         " Hz, blocks of " + std::to_string(c.block));
            const Planar in = sine(channels, kFrames, 110, c.rate, 0.4f);
            const Planar vst3 = renderVst3(rig, in, c.rate, c.knobs, c.block, c.settings);
            ASSERT_EQ(vst3.size(), static_cast<size_t>(channels));
            for (const auto& other : kOtherBuilds)
                EXPECT_EQ(vst3, other.render(in, c.rate, c.knobs, c.block, c.settings))
                    << other.name;
        }
}

} // namespace
} // namespace zk::vst3::test
