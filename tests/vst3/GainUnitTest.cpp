// The test host on the other shape of plug-in: one object that is component, processor and
// controller (our test plug-in, gain_unit/), made from our own declarations on both sides of
// the boundary. Its gain follows each parameter point from the point's own frame, which shows
// the host's offsets reach the processor exactly; and it gives back every reference it takes,
// which shows the host's counting is right.
#include "Render.h"

#include <gtest/gtest.h>

namespace zk::vst3::test {
namespace {

constexpr ParamID kGain = 0;

struct GainRig {
    GainRig() {
        std::string error;
        module = Module::open(ZK_GAIN_UNIT_BUNDLE, &host, error);
        if (module == nullptr) {
            ADD_FAILURE() << error;
            return;
        }
        const ClassInfo* effect = module->firstOf(kVstAudioEffectClass);
        if (effect == nullptr) ADD_FAILURE() << "no effect class";
        if (effect != nullptr) plugIn = PlugIn::create(*module, effect->cid, host, error);
        if (plugIn == nullptr) ADD_FAILURE() << error;
    }
    HostApplication host;
    std::unique_ptr<Module> module;
    std::unique_ptr<PlugIn> plugIn;
};

TEST(Vst3HostSingleObject, ArrangesProcessesAtEachPointsFrameAndGivesEveryReferenceBack) {
    GainRig rig;
    ASSERT_NE(rig.plugIn, nullptr);
    PlugIn& p = *rig.plugIn;
    EXPECT_TRUE(p.singleObject());
    EXPECT_FALSE(p.connected());
    EXPECT_EQ(p.firstSync(), kResultOk);
    EXPECT_EQ(p.arrange(SpeakerArr::kMono, SpeakerArr::kStereo), kResultFalse);
    EXPECT_EQ(p.arrange(SpeakerArr::kMono, SpeakerArr::kMono), kResultTrue);
    EXPECT_EQ(p.audioBuses(kOutput).at(0).channelCount, 1);
    ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    EXPECT_NE(p.processor().canProcessSampleSize(kSample64), kResultTrue);
    ProcessSetup doubles{kRealtime, kSample64, 256, 48000};
    EXPECT_NE(p.processor().setupProcessing(doubles), kResultOk);
    std::string error;
    ASSERT_TRUE(p.start(48000, 256, kRealtime, error)) << error;

    const Planar in = sine(2, 512, 441.0, 48000, 0.5f);
    const Planar out = renderBlocks(p, in, 256, [&](int64 frame) {
        if (frame == 0) p.inputChanges().add(kGain, 100, 0.25); // x0.5 from frame 100
        if (frame == 256) {
            p.inputChanges().add(kGain, 0, 0.75);  // x1.5 from 256
            p.inputChanges().add(kGain, 255, 0.5); // x1 for the block's last frame
        }
    });
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 512; ++i) {
            const float g = i < 100 ? 1.0f : i < 256 ? 0.5f : i < 511 ? 1.5f : 1.0f;
            ASSERT_EQ(out[c][i], in[c][i] * g) << "channel " << c << ", frame " << i;
        }
    EXPECT_EQ(p.valueText(kGain, 0.25), "0.500");
    ParamValue v = -1;
    EXPECT_EQ(p.valueFromText(kGain, "1.5", v), kResultOk);
    EXPECT_DOUBLE_EQ(v, 0.75);
    EXPECT_NE(p.valueFromText(kGain, "loud", v), kResultOk);

    EXPECT_GT(rig.host.heldByPlugIns(), 0);
    EXPECT_GT(p.handler().heldByPlugIns(), 0);
    rig.plugIn.reset();
    EXPECT_EQ(rig.host.heldByPlugIns(), 0);
    EXPECT_FALSE(rig.host.overReleased());
}

TEST(Vst3HostSingleObject, StateRoundTripsThroughOneByteReads) {
    GainRig rig;
    ASSERT_NE(rig.plugIn, nullptr);
    PlugIn& p = *rig.plugIn;
    std::string error;
    ASSERT_TRUE(p.start(48000, 64, kRealtime, error)) << error;
    p.inputChanges().add(kGain, 0, 0.125);
    renderBlocks(p, sine(2, 64, 441.0, 48000, 0.5f), 64);
    std::string saved;
    ASSERT_TRUE(p.saveState(saved));
    p.stop();

    GainRig other;
    ASSERT_NE(other.plugIn, nullptr);
    EXPECT_EQ(other.plugIn->loadState(saved, 1), kResultOk);
    std::string again;
    ASSERT_TRUE(other.plugIn->saveState(again));
    EXPECT_EQ(again, saved);
    EXPECT_DOUBLE_EQ(other.plugIn->controller().getParamNormalized(kGain), 0.125);
    EXPECT_EQ(other.plugIn->handler().restarts, std::vector<int32>{kParamValuesChanged});
    EXPECT_NE(other.plugIn->loadState("ZKGU"), kResultOk); // cut short
    EXPECT_NE(other.plugIn->loadState(std::string(12, 'x')), kResultOk);
    ASSERT_TRUE(other.plugIn->saveState(again));
    EXPECT_EQ(again, saved);
}

} // namespace
} // namespace zk::vst3::test
