// The test host on third-party plug-ins (zam-plugins' VST3 bundles), so that what it reports
// about ours can be trusted: modules, factories and classes; arrangements; audio in line at the
// reported latency; parameters in and out of process; text; state; no allocation or lock on
// the audio path.
//
// Known faults of these plug-ins, checked only as far as they hold: a parameter point at an
// offset past 0 takes effect from the next block, not its own frame; getParamValueByString
// answers kResultOk without writing a value; a state read one byte at a time is answered
// kResultOk and restores nothing; a state cut short is refused after its first values were
// taken; two references to the host context are never given back; an empty state is refused
// by their controllers.
#include "AllocationTrap.h"
#include "Render.h"
#include "ZamRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace zk::vst3::test {
namespace {

constexpr double kRate = 48000;

void startAt48k(PlugIn& p, int32 maxBlock = 512) {
    std::string error;
    ASSERT_TRUE(p.start(kRate, maxBlock, kRealtime, error)) << error;
}

void startStereo(PlugIn& p) {
    ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    startAt48k(p);
}

// The stereo compressor (a side-chain bus beside its main buses), started, and the id of its
// make-up gain (0 .. 30 dB): a quiet signal passes with exactly that gain.
struct Compressor : ZamRig {
    Compressor() : ZamRig("ZamCompX2") {
        if (!ok()) return;
        makeup = idOf("Makeup");
        EXPECT_NE(makeup, kNoParamId);
        startStereo(*plugIn);
    }
    ParamID makeup = kNoParamId;
};

TEST(ZamModules, EveryBundleGivesItsFactoryClassesAndAnInstance) {
    std::string vendor;
    for (const ZamBundle& b : kZamBundles) {
        SCOPED_TRACE(b.name);
        ZamRig rig(b.name);
        ASSERT_TRUE(rig.ok());
        const Module& m = *rig.module;
        if (vendor.empty()) vendor = m.info().vendor;
        EXPECT_FALSE(vendor.empty());
        EXPECT_EQ(m.info().vendor, vendor); // one maker's
        EXPECT_NE(m.info().flags & PFactoryInfo::kUnicode, 0);
        EXPECT_TRUE(m.hasFactory2());
        EXPECT_TRUE(m.hasFactory3());
        ASSERT_EQ(m.classes().size(), 2u);
        const ClassInfo* effect = m.firstOf(kVstAudioEffectClass);
        ASSERT_NE(effect, nullptr);
        EXPECT_NE(m.firstOf(kVstComponentControllerClass), nullptr);
        EXPECT_EQ(effect->name, b.name);
        EXPECT_EQ(effect->cardinality, PClassInfo::kManyInstances);
        EXPECT_TRUE(effect->hasInfo2 && effect->hasInfoW);
        EXPECT_EQ(effect->subCategories.rfind("Fx|", 0), 0u) << effect->subCategories;
        EXPECT_NE(effect->subCategories.find(b.channels == 1 ? "Mono" : "Stereo"),
                  std::string::npos);
        EXPECT_EQ(effect->version, "4.1.0");
        EXPECT_EQ(effect->nameW, effect->name); // the UTF-16 strings say the same
        EXPECT_EQ(effect->versionW, effect->version);

        PlugIn& p = *rig.plugIn;
        EXPECT_FALSE(p.singleObject()); // a processor and a controller, connected
        EXPECT_TRUE(p.connected());
        for (const BusDirection dir : {kInput, kOutput}) {
            const std::vector<BusInfo> buses = p.audioBuses(dir);
            ASSERT_FALSE(buses.empty());
            EXPECT_EQ(buses[0].busType, kMain);
            EXPECT_EQ(buses[0].channelCount, b.channels);
            EXPECT_NE(buses[0].flags & BusInfo::kDefaultActive, 0u);
        }
        rig.plugIn.reset();
        EXPECT_FALSE(rig.host.overReleased());
    }
}

// Each takes its own arrangement and refuses the other; 32-bit samples only.
TEST(ZamPlugIn, TakesItsArrangementRefusesTheOtherAndOnly32BitSamples) {
    const struct {
        const char* name;
        SpeakerArrangement own, other;
    } cases[] = {
        {"ZamTube", SpeakerArr::kMono, SpeakerArr::kStereo},
        {"ZamCompX2", SpeakerArr::kStereo, SpeakerArr::kMono}, // with a side-chain bus beside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZamRig rig(c.name);
        ASSERT_TRUE(rig.ok());
        PlugIn& p = *rig.plugIn;
        EXPECT_EQ(p.arrange(c.own, c.own), kResultTrue);
        EXPECT_EQ(p.arrangement(kInput), c.own);
        EXPECT_EQ(p.arrangement(kOutput), c.own);
        EXPECT_NE(p.arrange(c.other, c.other), kResultTrue);
        EXPECT_EQ(p.arrangement(kOutput), c.own);
        EXPECT_EQ(p.processor().canProcessSampleSize(kSample32), kResultTrue);
        EXPECT_NE(p.processor().canProcessSampleSize(kSample64), kResultTrue);
        ProcessSetup doubles{kRealtime, kSample64, 512, kRate};
        EXPECT_NE(p.processor().setupProcessing(doubles), kResultOk);
    }
}

// A sine below the maximiser's threshold comes out as it went in, delayed by exactly the
// latency the plug-in reports, in blocks of any size.
TEST(ZamPlugIn, SineComesOutInLineAtTheReportedLatency) {
    ZamRig rig("ZaMaximX2");
    ASSERT_TRUE(rig.ok());
    PlugIn& p = *rig.plugIn;
    startStereo(p);
    const auto latency = static_cast<size_t>(p.processor().getLatencySamples());
    EXPECT_EQ(latency, 480u); // 10 ms of look-ahead
    RecordProperty("latency_frames", std::to_string(latency));
    const Planar in = sine(2, 9600, 441.0, kRate, 0.25f);
    for (const int32 block : {512, 333, 64}) {
        const Planar out = renderBlocks(p, in, block);
        double worst = 0.0;
        for (size_t c = 0; c < 2; ++c) {
            for (size_t i = 0; i < latency; ++i)
                ASSERT_EQ(out[c][i], 0.0f) << "block " << block << ", frame " << i;
            for (size_t i = 0; i + latency < in[c].size(); ++i)
                worst = std::max(worst, std::fabs(double{out[c][i + latency]} - in[c][i]));
        }
        EXPECT_LT(worst, 1e-6) << "block " << block;
        p.stop(); // and again from silence
        startAt48k(p);
    }
}

// Input points reach the processor: a change of make-up gain at frame 0 of a block holds from
// that frame; one at a later offset changes nothing before its offset and holds from the next
// block on (these plug-ins apply such points a block late). The meters come back as output
// changes of read-only parameters only.
TEST(ZamPlugIn, ParameterChangesGoInAndMetersComeOut) {
    Compressor rig;
    ASSERT_TRUE(rig.ok());
    PlugIn& p = *rig.plugIn;
    const ParamID makeup = rig.makeup;
    std::set<ParamID> readOnly;
    for (const ParameterInfo& info : p.parameters())
        if (info.flags & ParameterInfo::kIsReadOnly) readOnly.insert(info.id);

    const Planar in = sine(2, 512 * 6, 441.0, kRate, 0.1f); // below the 0 dB threshold
    std::set<ParamID> reported;
    bool inRange = true;
    const Planar out = renderBlocks(
        p, in, 512,
        [&](int64 frame) {
            if (frame == 512) p.inputChanges().add(makeup, 0, 0.5);    // +15 dB
            if (frame == 2048) p.inputChanges().add(makeup, 300, 0.0); // back to 0 dB
        },
        [&](int64) {
            ParameterChanges& o = p.outputChanges();
            for (int32 i = 0; i < o.getParameterCount(); ++i) {
                IParamValueQueue* q = o.getParameterData(i);
                reported.insert(q->getParameterId());
                int32 offset = 0;
                ParamValue v = 0;
                for (int32 k = 0; k < q->getPointCount(); ++k)
                    inRange = inRange && q->getPoint(k, offset, v) == kResultOk && v >= 0 && v <= 1;
            }
        });
    const double gain = std::pow(10.0, 15.0 / 20.0);
    auto ratioAt = [&](size_t i) { return double{out[0][i]} / double{in[0][i]}; };
    for (size_t i = 0; i < out[0].size(); ++i) {
        const bool eitherGain = i >= 2048 + 300 && i < 2048 + 512; // at its frame or a block late
        if (std::fabs(in[0][i]) < 1e-3f || eitherGain) continue;
        const double expected = i < 512 ? 1.0 : i < 2048 + 300 ? gain : 1.0;
        ASSERT_NEAR(ratioAt(i), expected, 1e-4) << "frame " << i;
    }
    EXPECT_FALSE(reported.empty());
    for (const ParamID id : reported)
        EXPECT_EQ(readOnly.count(id), 1u) << "output change of parameter " << id;
    EXPECT_TRUE(inRange);
}

// Every parameter described sanely; values as text in their units; normalised and plain
// values agree.
TEST(ZamPlugIn, ParametersAndTheirText) {
    ZamRig rig("ZamCompX2");
    ASSERT_TRUE(rig.ok());
    PlugIn& p = *rig.plugIn;
    const std::vector<ParameterInfo> params = p.parameters();
    ASSERT_EQ(params.size(), static_cast<size_t>(p.controller().getParameterCount()));
    std::set<ParamID> ids;
    for (const ParameterInfo& info : params) {
        SCOPED_TRACE(narrow(info.title, 128));
        EXPECT_TRUE(ids.insert(info.id).second) << "id " << info.id << " twice";
        EXPECT_FALSE(narrow(info.title, 128).empty());
        EXPECT_GE(info.defaultNormalizedValue, 0.0);
        EXPECT_LE(info.defaultNormalizedValue, 1.0);
        if (info.flags & ParameterInfo::kIsReadOnly) {
            EXPECT_EQ(info.flags & ParameterInfo::kCanAutomate, 0);
        }
        EXPECT_FALSE(p.valueText(info.id, info.defaultNormalizedValue).empty());
    }
    const ParamID makeup = rig.idOf("Makeup"); // 0 .. 30 dB
    ASSERT_NE(makeup, kNoParamId);
    EXPECT_NEAR(std::atof(p.valueText(makeup, 0.5).c_str()), 15.0, 1e-3);
    EXPECT_NEAR(p.controller().normalizedParamToPlain(makeup, 0.5), 15.0, 1e-3);
    EXPECT_NEAR(p.controller().plainParamToNormalized(makeup, 15.0), 0.5, 1e-6);
    EXPECT_EQ(p.valueText(makeup, 2.0), ""); // outside 0..1: refused

    // Text back to a value: these plug-ins answer without writing one, which the host sees.
    ParamValue v = -1.0;
    const tresult r = p.valueFromText(makeup, "15", v);
    if (r == kResultOk && v != -1.0) {
        EXPECT_NEAR(v, 0.5, 1e-3);
    }
    RecordProperty("value_by_string",
                   r == kResultOk && v == -1.0 ? "ok but no value written" : std::to_string(v));
}

// The processor's state, saved after automation and loaded into a new instance through short
// reads and reads of any length, restores the values (the new instance saves the same bytes,
// its controller shows them, its audio has the gain) and asks the host to re-read its values.
// Foreign bytes are refused and change nothing; a state cut short is refused.
TEST(ZamPlugIn, StateRoundTripsThroughShortReadsAndGarbageIsRefused) {
    Compressor rig;
    ASSERT_TRUE(rig.ok());
    PlugIn& first = *rig.plugIn;
    const ParamID makeup = rig.makeup;
    first.inputChanges().add(makeup, 0, 0.5);
    renderBlocks(first, sine(2, 512, 441.0, kRate, 0.1f), 512);
    std::string saved;
    ASSERT_TRUE(first.saveState(saved));
    ASSERT_FALSE(saved.empty());

    for (const int32 chunk : {7, 0}) {
        SCOPED_TRACE("reads of at most " + std::to_string(chunk) + " bytes (0: any)");
        std::string error;
        std::unique_ptr<PlugIn> second = rig.make(error);
        ASSERT_NE(second, nullptr) << error;
        EXPECT_EQ(second->loadState(saved, chunk), kResultOk);
        std::string again;
        ASSERT_TRUE(second->saveState(again));
        EXPECT_EQ(again, saved);
        EXPECT_NEAR(second->controller().getParamNormalized(makeup), 0.5, 1e-6);
        bool asked = false;
        for (const int32 flags : second->handler().restarts)
            asked = asked || (flags & kParamValuesChanged) != 0;
        EXPECT_TRUE(asked);
        startStereo(*second);
        const Planar in = sine(2, 512, 441.0, kRate, 0.1f);
        const Planar out = renderBlocks(*second, in, 512);
        EXPECT_NEAR(out[0][100] / in[0][100], std::pow(10.0, 15.0 / 20.0), 1e-4);
    }
    {
        // Reads of one byte each: these plug-ins answer kResultOk and restore nothing.
        std::string error, again;
        std::unique_ptr<PlugIn> third = rig.make(error);
        ASSERT_NE(third, nullptr) << error;
        const tresult r = third->loadState(saved, 1);
        ASSERT_TRUE(third->saveState(again));
        RecordProperty("one_byte_reads", r == kResultOk && again != saved ? "ok, nothing restored"
                                         : again == saved                 ? "restored"
                                                                          : "refused");
    }

    for (const std::string& foreign : {std::string("garbage"), std::string(300, '\xff')}) {
        EXPECT_NE(first.loadState(foreign), kResultOk);
        std::string after;
        ASSERT_TRUE(first.saveState(after));
        EXPECT_EQ(after, saved);
    }
    // Cut short: refused (the values it held up to the cut are taken all the same).
    EXPECT_NE(first.loadState(saved.substr(0, saved.size() / 2)), kResultOk);
}

// The audio path allocates nothing and takes no lock, with parameter changes in and meters
// out in every block. The trap is live across the module boundary: it sees the plug-in's own
// malloc in a call that makes one.
TEST(ZamPlugIn, ProcessAllocatesNothingAndTakesNoLock) {
    Compressor rig;
    ASSERT_TRUE(rig.ok());
    PlugIn& p = *rig.plugIn;
    const ParamID makeup = rig.makeup;
    {
        const zk::test::trap::Watch watch;
        p.valueText(makeup, 0.5);
        EXPECT_GT(watch.counts().heapCalls, 0) << "the trap does not see into the module";
    }
    const Planar in = sine(2, 48000, 441.0, kRate, 0.9f); // loud: the compressor works
    Planar out(2, std::vector<float>(in[0].size()));
    const float* ins[2];
    float* outs[2];
    const zk::test::trap::Watch watch;
    for (size_t at = 0; at + 480 <= in[0].size(); at += 480) {
        for (size_t c = 0; c < 2; ++c) {
            ins[c] = in[c].data() + at;
            outs[c] = out[c].data() + at;
        }
        p.inputChanges().add(makeup, 17, (at / 480) % 2 == 0 ? 0.1 : 0.2);
        p.process(ins, outs, 480);
    }
    const zk::test::trap::Counts counts = watch.counts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.heapCalls, 0);
    EXPECT_EQ(counts.locks, 0);
    for (const auto& channel : out)
        for (const float s : channel)
            ASSERT_TRUE(std::isfinite(s));
}

} // namespace
} // namespace zk::vst3::test
