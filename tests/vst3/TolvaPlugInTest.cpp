// Our VST3 plug-in in the test host: the factory and its two classes (and the bundle's
// moduleinfo.json saying the same), one object for component and controller, the
// arrangements and sample sizes it takes, its parameters and their text, the latency at each
// rate (and the host asked to read it again when it changes), an impulse exactly that late,
// processed and bypassed, the bypass's crossfade, a change at a sample offset taking effect from
// its frame, and the meter as an output parameter.
#include "Planar.h"
#include "TolvaRig.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

namespace zk::vst3::test {
namespace {

std::string hex(const Uid& cid) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char b : cid.bytes) {
        out += digits[static_cast<unsigned char>(b) >> 4];
        out += digits[static_cast<unsigned char>(b) & 15];
    }
    return out;
}

using zk::test::largestStep;
using zk::test::peakFrame;

TEST(TolvaVst3Factory, TwoClassesOfOurOwnAndTheModuleInfoSaysTheSame) {
    TolvaRig rig(0);
    ASSERT_NE(rig.module, nullptr);
    const Module& m = *rig.module;
    EXPECT_STREQ(m.info().vendor, "Zelvik");
    EXPECT_STREQ(m.info().url, "https://zelvik.audio/");
    EXPECT_STREQ(m.info().email, "plugins@zelvik.audio");
    EXPECT_EQ(m.info().flags, PFactoryInfo::kUnicode);
    EXPECT_TRUE(m.hasFactory2());
    EXPECT_TRUE(m.hasFactory3());
    ASSERT_EQ(m.classes().size(), 2u);
    const struct {
        Uid cid;
        const char* name;
        const char* subCategories;
    } expected[] = {{kMonoCid, "TolvaLite (mono)", "Fx|Mono"},
                    {kStereoCid, "TolvaLite (stereo)", "Fx|Stereo"}};
    std::ifstream file(std::string(ZK_VST3_DIR) + "/Contents/Resources/moduleinfo.json");
    const nlohmann::json info = nlohmann::json::parse(file, nullptr, false);
    ASSERT_FALSE(info.is_discarded()) << "moduleinfo.json is no JSON";
    EXPECT_EQ(info["Name"], "TolvaLite");
    EXPECT_EQ(info["Version"], ZK_PROJECT_VERSION);
    EXPECT_EQ(info["Factory Info"]["Vendor"], m.info().vendor);
    EXPECT_EQ(info["Factory Info"]["URL"], m.info().url);
    EXPECT_EQ(info["Factory Info"]["E-Mail"], m.info().email);
    EXPECT_EQ(info["Factory Info"]["Flags"]["Unicode"], true);
    ASSERT_EQ(info["Classes"].size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const ClassInfo& c = m.classes()[i];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.cid == expected[i].cid);
        EXPECT_EQ(c.name, expected[i].name);
        EXPECT_EQ(c.category, kVstAudioEffectClass);
        EXPECT_EQ(c.cardinality, PClassInfo::kManyInstances);
        ASSERT_TRUE(c.hasInfo2 && c.hasInfoW);
        EXPECT_EQ(c.subCategories, expected[i].subCategories);
        EXPECT_EQ(c.classFlags, 0u); // one object: never distributed
        EXPECT_EQ(c.vendor, "Zelvik");
        EXPECT_EQ(c.version, ZK_PROJECT_VERSION);
        EXPECT_EQ(c.sdkVersion.rfind("VST 3.", 0), 0u) << c.sdkVersion;
        EXPECT_EQ(c.nameW, c.name);
        EXPECT_EQ(c.vendorW, c.vendor);
        EXPECT_EQ(c.versionW, c.version);
        EXPECT_EQ(c.sdkVersionW, c.sdkVersion);

        const nlohmann::json& j = info["Classes"][i];
        EXPECT_EQ(j["CID"], hex(c.cid));
        EXPECT_EQ(j["Category"], c.category);
        EXPECT_EQ(j["Name"], c.name);
        EXPECT_EQ(j["Vendor"], c.vendor);
        EXPECT_EQ(j["Version"], c.version);
        EXPECT_EQ(j["SDKVersion"], c.sdkVersion);
        EXPECT_EQ(j["Class Flags"], c.classFlags);
        EXPECT_EQ(j["Cardinality"], c.cardinality);
        std::string joined;
        for (const auto& s : j["Sub Categories"]) {
            if (!joined.empty()) joined += '|';
            joined += s.get<std::string>();
        }
        EXPECT_EQ(joined, c.subCategories);
    }
    // Only our own classes are made.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(rig.module->factory().createInstance(Uid{1, 2, 3, 4}, IComponent::kIid, &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

// One object is component, processor and controller; each class takes its own arrangement
// and refuses every other, and 32-bit samples only.
TEST(TolvaVst3PlugIn, OneObjectOwnArrangementAnd32BitSamples) {
    const SpeakerArrangement k51 = 0x3F, kLeft = kSpeakerL;
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(std::to_string(channels) + " channel(s)");
        TolvaRig rig(channels);
        ASSERT_TRUE(rig.ok());
        PlugIn& p = *rig.plugIn;
        EXPECT_TRUE(p.singleObject());
        EXPECT_EQ(p.firstSync(), kResultOk);
        for (const BusDirection dir : {kInput, kOutput}) {
            const std::vector<BusInfo> buses = p.audioBuses(dir);
            ASSERT_EQ(buses.size(), 1u);
            EXPECT_EQ(buses[0].channelCount, channels);
            EXPECT_EQ(buses[0].busType, kMain);
            EXPECT_NE(buses[0].flags & BusInfo::kDefaultActive, 0u);
        }
        EXPECT_EQ(p.component().getBusCount(kEvent, kInput), 0);
        const SpeakerArrangement own = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
        const SpeakerArrangement other = channels == 1 ? SpeakerArr::kStereo : SpeakerArr::kMono;
        for (const auto& [in, out] : std::vector<std::pair<SpeakerArrangement, SpeakerArrangement>>{
                 {other, other},
                 {own, other},
                 {other, own},
                 {k51, k51},
                 {kLeft, kLeft},
                 {SpeakerArr::kEmpty, SpeakerArr::kEmpty}})
            EXPECT_EQ(p.arrange(in, out), kResultFalse) << in << " -> " << out;
        EXPECT_EQ(p.arrange(own, own), kResultTrue);
        EXPECT_EQ(p.arrangement(kInput), own);
        EXPECT_EQ(p.arrangement(kOutput), own);
        SpeakerArrangement two[2] = {own, own};
        EXPECT_EQ(p.processor().setBusArrangements(two, 2, two, 1), kResultFalse);
        EXPECT_EQ(p.processor().canProcessSampleSize(kSample32), kResultTrue);
        EXPECT_EQ(p.processor().canProcessSampleSize(kSample64), kResultFalse);
        ProcessSetup doubles{kRealtime, kSample64, 512, 48000};
        EXPECT_NE(p.processor().setupProcessing(doubles), kResultOk);
        EXPECT_EQ(p.processor().getTailSamples(), kNoTail);
        TolvaRig::start(p, channels);
    }
}

// The knobs automatable in their ranges, the meter a read-only output, the bypass the host's
// switch; each value as text in its unit and back.
TEST(TolvaVst3PlugIn, ParametersAndTheirText) {
    TolvaRig rig;
    ASSERT_TRUE(rig.ok());
    PlugIn& p = *rig.plugIn;
    const std::vector<ParameterInfo> params = p.parameters();
    ASSERT_EQ(params.size(), 6u);
    const struct {
        ParamID id;
        const char* title;
        const char* units;
        int32 flags, steps;
    } expected[] = {
        {kBass, "BASS", "", ParameterInfo::kCanAutomate, 0},
        {kHigh, "HIGH", "", ParameterInfo::kCanAutomate, 0},
        {kSurround, "SURROUND", "", ParameterInfo::kCanAutomate, 0},
        {kTube, "TUBE", "", ParameterInfo::kCanAutomate, 0},
        {kMeter, "TUBE METER", "dB", ParameterInfo::kIsReadOnly, 0},
        {kBypass, "Bypass", "", ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, 1},
    };
    for (size_t i = 0; i < params.size(); ++i) {
        const ParameterInfo& info = params[i];
        SCOPED_TRACE(narrow(info.title, 128));
        EXPECT_EQ(info.id, expected[i].id);
        EXPECT_EQ(narrow(info.title, 128), expected[i].title);
        EXPECT_EQ(narrow(info.units, 128), expected[i].units);
        EXPECT_EQ(info.flags, expected[i].flags);
        EXPECT_EQ(info.stepCount, expected[i].steps);
        const double defaultPlain =
            info.id == kBypass ? 0.0 : plugin::kParams[info.id].defaultValue;
        EXPECT_DOUBLE_EQ(
            p.controller().normalizedParamToPlain(info.id, info.defaultNormalizedValue),
            defaultPlain);
        EXPECT_DOUBLE_EQ(p.controller().getParamNormalized(info.id), info.defaultNormalizedValue);
    }
    const struct {
        ParamID id;
        double normalized;
        const char* text;
    } texts[] = {{kBass, 0.5, "3.00"},      {kTube, 0.25, "2.00"},   {kSurround, 1.0, "5.00"},
                 {kMeter, 0.0, "-20.0 dB"}, {kMeter, 1.0, "3.0 dB"}, {kBypass, 1.0, "On"},
                 {kBypass, 0.0, "Off"}};
    for (const auto& t : texts) {
        EXPECT_EQ(p.valueText(t.id, t.normalized), t.text) << t.id;
        ParamValue back = -1;
        EXPECT_EQ(p.valueFromText(t.id, t.text, back), kResultOk) << t.text;
        EXPECT_NEAR(back, t.normalized, 1e-9) << t.text;
    }
    ParamValue v = -1;
    EXPECT_EQ(p.valueFromText(kTube, " 4 ", v), kResultOk);
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_EQ(p.valueFromText(kTube, "99", v), kResultOk); // clamped into the range
    EXPECT_DOUBLE_EQ(v, 1.0);
    EXPECT_EQ(p.valueFromText(kMeter, "-6 dB", v), kResultOk);
    EXPECT_NEAR(p.controller().normalizedParamToPlain(kMeter, v), -6.0, 1e-9);
    EXPECT_EQ(p.valueFromText(kBypass, "off", v), kResultOk);
    EXPECT_EQ(v, 0.0);
    EXPECT_DOUBLE_EQ(p.controller().plainParamToNormalized(kHigh, 1.5), 0.25);
    EXPECT_DOUBLE_EQ(p.controller().normalizedParamToPlain(kSurround, 0.2), 1.0);
}

// 233, 252 and 492 frames at 44.1, 48 and 96 kHz, told after set-up; set up at another rate,
// the plug-in asks the host to read it again.
TEST(TolvaVst3PlugIn, LatencyAtEachRateAndARestartWhenItChanges) {
    TolvaRig rig;
    ASSERT_TRUE(rig.ok());
    PlugIn& p = *rig.plugIn;
    const struct {
        double rate;
        uint32 frames;
    } rates[] = {{48000, 252}, {44100, 233}, {96000, 492}, {96000, 492}};
    for (size_t i = 0; i < std::size(rates); ++i) {
        SCOPED_TRACE(rates[i].rate);
        p.handler().restarts.clear();
        TolvaRig::start(p, 2, rates[i].rate);
        EXPECT_EQ(p.processor().getLatencySamples(), rates[i].frames);
        const bool changed = i > 0 && rates[i].frames != rates[i - 1].frames;
        EXPECT_EQ(p.handler().restarts,
                  changed ? std::vector<int32>{kLatencyChanged} : std::vector<int32>{});
        RecordProperty("latency_" + std::to_string(int(rates[i].rate)),
                       std::to_string(rates[i].frames));
        p.stop();
    }
}

// An impulse comes out exactly as late as the latency the plug-in reports, processed and
// bypassed, in host blocks of any length.
TEST(TolvaVst3PlugIn, AnImpulseComesOutAtTheReportedLatency) {
    TolvaRig rig(0);
    ASSERT_NE(rig.module, nullptr);
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const int channels : {1, 2})
            for (const bool bypassed : {false, true}) {
                SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) +
                             " channel(s)" + (bypassed ? ", bypassed" : ""));
                std::unique_ptr<PlugIn> p = rig.started(channels, rate, {});
                ASSERT_NE(p, nullptr);
                const auto frames = static_cast<size_t>(rate / 10);
                Planar in(static_cast<size_t>(channels), std::vector<float>(frames));
                for (auto& ch : in)
                    ch[frames / 4] = 0.5f;
                const uint32 latency = p->processor().getLatencySamples();
                const Planar out = renderBlocks(*p, in, 333, [&](int64 frame) {
                    if (frame == 0 && bypassed) p->inputChanges().add(kBypass, 0, 1.0);
                });
                for (const auto& ch : out)
                    EXPECT_EQ(peakFrame(ch), frames / 4 + latency);
                if (bypassed) {
                    EXPECT_EQ(out[0][frames / 4 + latency], 0.5f); // the input itself, delayed
                }
            }
}

// Switching the bypass every 10 ms (back half-way through the 20 ms ramp) or every 50 ms, at
// offsets inside the blocks, the output steps no further than the processed and the dry
// signals' own.
TEST(TolvaVst3PlugIn, TheBypassCrossfadesWithoutAStep) {
    TolvaRig rig(0);
    ASSERT_NE(rig.module, nullptr);
    const Planar in = sine(2, 48000, 220.0, 48000, 0.25f);
    const float own = largestStep(in, 0);
    for (const std::vector<float>& knobs : {std::vector<float>{}, std::vector<float>{4, 3, 3, 4}}) {
        std::unique_ptr<PlugIn> steady = rig.started(2, 48000, knobs);
        ASSERT_NE(steady, nullptr);
        const float processedOwn = largestStep(renderBlocks(*steady, in, 512), 2000);
        for (const int64 every : {480, 2400}) {
            std::unique_ptr<PlugIn> p = rig.started(2, 48000, knobs);
            ASSERT_NE(p, nullptr);
            const Planar out = renderBlocks(*p, in, 512, [&](int64 frame) {
                for (int64 f = frame; f < frame + 512; ++f)
                    if (f > 0 && f % every == 0)
                        p->inputChanges().add(kBypass, static_cast<int32>(f - frame),
                                              (f / every) % 2 == 1 ? 1.0 : 0.0);
            });
            const float step = largestStep(out, 2000);
            EXPECT_LE(step, 1.1f * std::max(own, processedOwn)) << "every " << every;
            RecordProperty("largest_step_" + std::to_string(knobs.size()) + "_every_" +
                               std::to_string(every),
                           std::to_string(step));
        }
    }
}

// A point at an offset inside a block takes effect from that frame: the output is the same as
// a host's that splits the block there and sends the value at the second part's start, and
// before that frame it is the output without the change.
TEST(TolvaVst3PlugIn, AChangeAtASampleOffsetTakesEffectFromThatFrame) {
    TolvaRig rig(0);
    ASSERT_NE(rig.module, nullptr);
    const Planar in = sine(2, 2048, 441.0, 48000, 0.3f);
    const auto render = [&](const std::vector<std::pair<int32, int32>>& blocks, bool change) {
        std::unique_ptr<PlugIn> p = rig.started(2, 48000, {2, 2, 2, 0});
        Planar out(2, std::vector<float>(in[0].size()));
        int32 at = 0;
        for (const auto& [frames, offset] : blocks) {
            if (change && offset >= 0) {
                p->inputChanges().add(kTube, offset, normalizedKnob(kTube, 8));
                p->inputChanges().add(kBypass, offset, 0.0); // a point that changes nothing
            }
            const float* ins[2] = {in[0].data() + at, in[1].data() + at};
            float* outs[2] = {out[0].data() + at, out[1].data() + at};
            EXPECT_EQ(p->process(ins, outs, frames), kResultOk);
            at += frames;
        }
        return out;
    };
    const Planar atOffset = render({{512, -1}, {512, 300}, {1024, -1}}, true);
    const Planar split = render({{512, -1}, {300, -1}, {212, 0}, {1024, -1}}, true);
    const Planar unchanged = render({{512, -1}, {512, -1}, {1024, -1}}, false);
    EXPECT_EQ(atOffset, split);
    for (size_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(
            std::equal(atOffset[c].begin(), atOffset[c].begin() + 812, unchanged[c].begin()));
        EXPECT_NE(std::vector<float>(atOffset[c].begin() + 812, atOffset[c].end()),
                  std::vector<float>(unchanged[c].begin() + 812, unchanged[c].end()));
    }
}

// The meter reaches the host as output changes of the read-only parameter alone, in 0..1,
// rising with the signal; the controller reads the processor's own value.
TEST(TolvaVst3PlugIn, TheMeterComesOutAsAnOutputParameter) {
    TolvaRig rig(0);
    ASSERT_NE(rig.module, nullptr);
    std::unique_ptr<PlugIn> p = rig.started(2, 48000, {0, 0, 0, 6});
    ASSERT_NE(p, nullptr);
    std::set<ParamID> reported;
    double last = -1;
    renderBlocks(*p, sine(2, 48000, 220, 48000, 0.5f), 512, nullptr, [&](int64) {
        ParameterChanges& o = p->outputChanges();
        for (int32 i = 0; i < o.getParameterCount(); ++i)
            reported.insert(o.getParameterData(i)->getParameterId());
        last = o.last(kMeter, last);
    });
    EXPECT_EQ(reported, std::set<ParamID>{kMeter});
    EXPECT_GT(last, 0.0);
    EXPECT_LE(last, 1.0);
    EXPECT_DOUBLE_EQ(p->controller().getParamNormalized(kMeter), last);
}

} // namespace
} // namespace zk::vst3::test
