// What a careless or hostile host may do, and the plug-in's clean answer: processing before it
// is set up or active, blocks of the wrong sample size or length, missing buffers, parameter
// points for IDs it never declared, values outside 0..1 or not numbers, offsets outside the
// block, points out of order and more of them than it takes at once; set-ups it cannot take;
// calls out of order; questions about parameters it does not have. Never a crash, a hang or a
// sample that is not finite.
#include "TolvaRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zk::vst3::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool allFinite(const Planar& p) {
    for (const auto& ch : p)
        for (const float s : ch)
            if (!std::isfinite(s)) return false;
    return true;
}

// One block of `frames` handed over as `data` describes it (the buffers are the test's).
struct Block {
    explicit Block(int32 frames, int channels = 2)
        : in(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.25f)),
          out(static_cast<size_t>(channels),
              std::vector<float>(static_cast<size_t>(frames), kNaN)) {
        for (size_t c = 0; c < in.size(); ++c) {
            ins[c] = in[c].data();
            outs[c] = out[c].data();
        }
        inBus.numChannels = outBus.numChannels = channels;
        inBus.channelBuffers32 = ins;
        outBus.channelBuffers32 = outs;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outChanges;
    }
    Planar in, out;
    float* ins[2]{};
    float* outs[2]{};
    AudioBusBuffers inBus{}, outBus{};
    ParameterChanges changes, outChanges;
    ProcessData data{};
};

TEST(TolvaVst3BadInput, ProcessingBeforeActiveOrOfTheWrongShapeIsRefusedWithSilence) {
    TolvaRig rig;
    ASSERT_TRUE(rig.ok());
    IAudioProcessor& p = rig.plugIn->processor();
    {
        Block b(256);
        EXPECT_EQ(p.process(b.data), kResultFalse); // never set up
        EXPECT_EQ(b.out, Planar(2, std::vector<float>(256, 0.0f)));
    }
    ProcessSetup setup{kRealtime, kSample32, 512, 48000};
    ASSERT_EQ(p.setupProcessing(setup), kResultOk);
    {
        Block b(256);
        EXPECT_EQ(p.process(b.data), kResultFalse); // set up, not active
        EXPECT_EQ(b.out, Planar(2, std::vector<float>(256, 0.0f)));
    }
    ASSERT_EQ(rig.plugIn->component().setActive(1), kResultOk);
    struct Case {
        const char* what;
        int32 frames;
        void (*spoil)(Block&);
        tresult expected;
    };
    const Case cases[] = {
        {"64-bit samples", 256, [](Block& b) { b.data.symbolicSampleSize = kSample64; },
         kInvalidArgument},
        {"a negative length", 256, [](Block& b) { b.data.numSamples = -5; }, kInvalidArgument},
        {"no buses", 256, [](Block& b) { b.data.numInputs = b.data.numOutputs = 0; }, kResultOk},
        {"null bus arrays", 256, [](Block& b) { b.data.inputs = b.data.outputs = nullptr; },
         kResultOk},
        {"null channel arrays", 256,
         [](Block& b) { b.inBus.channelBuffers32 = b.outBus.channelBuffers32 = nullptr; },
         kResultOk},
        {"a null input channel", 256, [](Block& b) { b.ins[1] = nullptr; }, kResultOk},
        {"a null output channel", 256, [](Block& b) { b.outs[0] = nullptr; }, kResultOk},
        {"one channel fewer", 256, [](Block& b) { b.inBus.numChannels = b.outBus.numChannels = 1; },
         kResultOk},
        {"no change lists", 256,
         [](Block& b) { b.data.inputParameterChanges = b.data.outputParameterChanges = nullptr; },
         kResultOk},
        {"no frames (a flush of changes)", 0, [](Block&) {}, kResultOk},
        {"more frames than set up", 9000, [](Block&) {}, kResultOk},
    };
    for (const Case& c : cases) {
        Block b(c.frames);
        c.spoil(b);
        EXPECT_EQ(p.process(b.data), c.expected) << c.what;
        if (c.expected != kResultOk || b.data.outputs == nullptr || b.data.numOutputs == 0 ||
            b.outBus.channelBuffers32 == nullptr)
            continue;
        // Every output channel the plug-in was given holds finite samples.
        for (int32 ch = 0; ch < b.outBus.numChannels; ++ch) {
            if (b.outs[ch] == nullptr) continue;
            EXPECT_TRUE(allFinite({b.out[static_cast<size_t>(ch)]})) << c.what << ", " << ch;
        }
    }
}

// Points for parameters we never declared (and the read-only meter) are ignored; values outside
// 0..1 are clamped, values that are not finite skipped; offsets before the block apply at its
// start, past it after its end; a queue out of order applies each point no earlier than the
// one before; any number of points is taken.
TEST(TolvaVst3BadInput, ParameterPointsOfAnyKindGiveTheMeantResult) {
    TolvaRig rig(0);
    ASSERT_NE(rig.module, nullptr);
    const Planar in = sine(2, 4096, 330, 48000, 0.3f);
    using Points = std::vector<std::tuple<ParamID, int32, ParamValue>>;
    const auto render = [&](const Points& first) {
        std::unique_ptr<PlugIn> p = rig.started(2, 48000, {1, 1, 1, 1}, 512);
        return renderBlocks(*p, in, 512, [&](int64 frame) {
            if (frame != 512) return;
            for (const auto& [id, offset, value] : first)
                EXPECT_TRUE(p->inputChanges().add(id, offset, value));
        });
    };
    const double tube8 = 1.0;
    const struct {
        const char* what;
        Points hostile, meant;
    } cases[] = {
        {"undeclared IDs and the meter",
         {{7, 10, 0.5}, {999, 0, 1.0}, {kNoParamId, 3, 0.2}, {kMeter, 0, 1.0}},
         {}},
        {"values outside 0..1",
         {{kTube, 100, 7.0}, {kBass, 200, -3.0}},
         {{kTube, 100, tube8}, {kBass, 200, 0.0}}},
        {"values that are not finite",
         {{kTube, 100, double(kNaN)}, {kHigh, 50, std::numeric_limits<double>::infinity()}},
         {}},
        {"offsets outside the block",
         {{kTube, -40, tube8}, {kBass, 100000, 0.5}},
         {{kTube, 0, tube8}, {kBass, 511, 0.5}}},
        {"a queue out of order",
         {{kTube, 300, 0.1}, {kTube, 100, tube8}},
         {{kTube, 300, 0.1}, {kTube, 300, tube8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Planar hostile = render(c.hostile);
        EXPECT_TRUE(allFinite(hostile));
        if (std::string(c.what) != "offsets outside the block") {
            EXPECT_EQ(hostile, render(c.meant));
        } else {
            // The late point applies after the block's last frame, so from the next block on:
            // the same as at offset 511 up to that frame, the same as 511 after it.
            const Planar meant = render(c.meant);
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_TRUE(std::equal(hostile[ch].begin(), hostile[ch].begin() + 512 + 511,
                                       meant[ch].begin()));
        }
    }
    // More points than the plug-in reads at once (five queues of 64), each at its own frame:
    // the result of the same points sent in host blocks that start at their frames.
    Points many;
    for (int32 i = 0; i < 64; ++i)
        for (const ParamID id : {kBass, kHigh, kSurround, kTube, kBypass})
            many.emplace_back(id, i * 8, id == kBypass ? 0.0 : (i % 5) / 4.0);
    const Planar together = render(many);
    EXPECT_TRUE(allFinite(together));
    std::unique_ptr<PlugIn> p = rig.started(2, 48000, {1, 1, 1, 1}, 512);
    Planar split(2, std::vector<float>(in[0].size()));
    for (int32 at = 0; at < static_cast<int32>(in[0].size());) {
        const bool pointed = at >= 512 && at < 1024;
        const int32 frames = pointed ? 8 : 512;
        if (pointed)
            for (const ParamID id : {kBass, kHigh, kSurround, kTube, kBypass})
                p->inputChanges().add(id, 0, id == kBypass ? 0.0 : ((at - 512) / 8 % 5) / 4.0);
        const float* ins[2] = {in[0].data() + at, in[1].data() + at};
        float* outs[2] = {split[0].data() + at, split[1].data() + at};
        ASSERT_EQ(p->process(ins, outs, frames), kResultOk);
        at += frames;
    }
    EXPECT_EQ(together, split);
}

TEST(TolvaVst3BadInput, SetUpsCallsOutOfOrderAndUnknownParametersAreRefused) {
    TolvaRig rig;
    ASSERT_TRUE(rig.ok());
    PlugIn& p = *rig.plugIn;
    IAudioProcessor& a = p.processor();
    IComponent& c = p.component();
    IEditController& e = p.controller();
    EXPECT_EQ(e.initialize(&rig.host), kResultOk); // the same object through its other face
    EXPECT_EQ(c.setActive(1), kResultFalse);       // not set up
    EXPECT_EQ(a.setProcessing(1), kResultFalse);   // not active
    EXPECT_EQ(a.setProcessing(0), kResultOk);
    for (const double rate : {1000.0, 1e7, double(kNaN), -48000.0, 0.0}) {
        ProcessSetup s{kRealtime, kSample32, 512, rate};
        EXPECT_EQ(a.setupProcessing(s), kResultFalse) << rate;
    }
    ProcessSetup noBlock{kRealtime, kSample32, 0, 48000};
    EXPECT_EQ(a.setupProcessing(noBlock), kInvalidArgument);
    TolvaRig::start(p, 2);
    ProcessSetup again{kRealtime, kSample32, 512, 96000};
    EXPECT_EQ(a.setupProcessing(again), kResultFalse); // while active
    EXPECT_EQ(a.getLatencySamples(), 252u);
    EXPECT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultFalse); // while active

    BusInfo bus{};
    EXPECT_EQ(c.getBusInfo(kAudio, kInput, 1, bus), kInvalidArgument);
    EXPECT_EQ(c.getBusInfo(kEvent, kInput, 0, bus), kInvalidArgument);
    EXPECT_EQ(c.getBusInfo(kAudio, 7, 0, bus), kInvalidArgument);
    EXPECT_EQ(c.activateBus(kAudio, kOutput, 3, 1), kInvalidArgument);
    SpeakerArrangement arr = 0;
    EXPECT_EQ(a.getBusArrangement(kOutput, 1, arr), kInvalidArgument);
    TUID none;
    EXPECT_NE(c.getControllerClassId(none), kResultOk);

    ParameterInfo info{};
    EXPECT_EQ(e.getParameterInfo(-1, info), kInvalidArgument);
    EXPECT_EQ(e.getParameterInfo(6, info), kInvalidArgument);
    String128 text{};
    for (const ParamID id : {ParamID{5}, ParamID{999}, kNoParamId})
        EXPECT_EQ(e.getParamStringByValue(id, 0.5, text), kInvalidArgument) << id;
    for (const double v : {-0.1, 1.5, double(kNaN)})
        EXPECT_EQ(e.getParamStringByValue(kTube, v, text), kInvalidArgument) << v;
    ParamValue v = -1;
    EXPECT_EQ(e.getParamValueByString(kTube, nullptr, v), kInvalidArgument);
    EXPECT_EQ(p.valueFromText(999, "1", v), kInvalidArgument);
    for (const char* t : {"", "loud", "1e3", "0x10", "4 Hz", "maybe"})
        EXPECT_EQ(p.valueFromText(t == std::string("maybe") ? kBypass : kTube, t, v), kResultFalse)
            << t;
    std::u16string wide = u"4\u00e9";
    EXPECT_EQ(e.getParamValueByString(kTube, wide.data(), v), kResultFalse);
    EXPECT_EQ(v, -1);
    for (const double bad : {-0.5, 1.01, double(kNaN)})
        EXPECT_EQ(e.setParamNormalized(kTube, bad), kInvalidArgument) << bad;
    EXPECT_EQ(e.setParamNormalized(999, 0.5), kInvalidArgument);
    EXPECT_EQ(e.getParamNormalized(999), 0.0);
    EXPECT_EQ(e.createView("no such view"), nullptr);
}

} // namespace
} // namespace zk::vst3::test
