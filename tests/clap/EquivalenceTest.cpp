// Our .clap sounds as the other ways into the same effect do, to the bit: the LV2 build (its
// binary loaded as an LV2 host loads it) in the same host blocks, and `tolvalite render`
// through the component at the same block size, whose output is compensated by the latency the
// plug-in reports (its output is the CLAP output without the first `latency` frames).
#include "AudioTestFiles.h"
#include "Ports.h"
#include "TempFolder.h"
#include "TolvaLiteRig.h"
#include "XServer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <cstdio>

namespace zk::clap::test {
namespace {

// The LV2 binary through its descriptor, with the enabled switch on and no features.
Planar renderLv2(const Planar& in, double rate, const std::vector<float>& knobs, uint32_t block) {
    void* binary = dlopen(ZK_LV2_DIR "/tolvalite.so", RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(binary, nullptr) << dlerror();
    if (binary == nullptr) return {};
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(binary, "lv2_descriptor"));
    const auto channels = static_cast<uint32_t>(in.size());
    const lv2::Layout& layout = lv2::kLayouts[channels - 1];
    const LV2_Descriptor* d = entry(channels - 1);
    const LV2_Feature* none[] = {nullptr};
    LV2_Handle h = d->instantiate(d, rate, "", none);
    float controls[lv2::kFirstAudioPort] = {};
    std::copy(knobs.begin(), knobs.end(), controls);
    controls[lv2::kPortEnabled] = 1;
    for (uint32_t p = 0; p < lv2::kFirstAudioPort; ++p)
        d->connect_port(h, p, &controls[p]);
    d->activate(h);
    Planar out(channels, std::vector<float>(in[0].size()));
    for (size_t pos = 0; pos < in[0].size(); pos += block) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(block, in[0].size() - pos));
        for (uint32_t c = 0; c < channels; ++c) {
            d->connect_port(h, layout.audioIn(c), const_cast<float*>(in[c].data() + pos));
            d->connect_port(h, layout.audioOut(c), out[c].data() + pos);
        }
        d->run(h, n);
    }
    d->deactivate(h);
    d->cleanup(h);
    dlclose(binary);
    return out;
}

const std::vector<float> kKnobs = {4, 3, 3, 4};

std::vector<double> wide(const std::vector<float>& knobs) {
    return {knobs.begin(), knobs.end()};
}

TEST(ClapEquivalence, SoundsAsTheLv2BuildToTheBit) {
    for (const int channels : {1, 2})
        for (const uint32_t block : {64u, 512u, 1000u}) {
            const Planar in = musicLike(channels, 24000, 48000);
            Instance plugin(channels, 48000, wide(kKnobs));
            EXPECT_EQ(plugin.render(in, {block}), renderLv2(in, 48000, kKnobs, block))
                << channels << " channel(s), blocks of " << block;
            EXPECT_EQ(plugin.faults(), "");
        }
}

TEST(ClapEquivalence, SoundsAsTheRenderCommandToTheBitOnceAligned) {
    zk::test::TempFolder dir;
    for (const uint32_t block : {256u, 512u}) {
        zk::test::Audio audio;
        audio.rate = 48000;
        audio.channels = musicLike(2, 24000, 48000);
        ASSERT_TRUE(zk::test::writeAudio(dir / "in.wav", audio));
        const std::string out = dir / ("out" + std::to_string(block) + ".wav");
        ASSERT_EQ(zk::test::runQuiet({ZK_TOOL, "render", dir / "in.wav", out, "--bass", "4",
                                      "--high", "3", "--surround", "3", "--tube", "4", "--block",
                                      std::to_string(block), "--no-summary"},
                                     {}),
                  0);
        const zk::test::Audio rendered = zk::test::readAudio(out);
        ASSERT_EQ(rendered.channels.size(), 2u);
        ASSERT_EQ(rendered.frames(), audio.frames());

        Instance plugin(2, 48000, wide(kKnobs));
        const Planar clap = plugin.render(audio.channels, {block});
        const size_t latency = plugin.host.latency().value_or(0);
        ASSERT_EQ(latency, 252u);
        for (size_t c = 0; c < 2; ++c) {
            const std::vector<float> aligned(clap[c].begin() + static_cast<long>(latency),
                                             clap[c].end());
            const std::vector<float> head(rendered.channels[c].begin(),
                                          rendered.channels[c].end() - static_cast<long>(latency));
            EXPECT_EQ(aligned, head) << "channel " << c << ", blocks of " << block;
        }
        EXPECT_EQ(plugin.faults(), "");
    }
}

} // namespace
} // namespace zk::clap::test
