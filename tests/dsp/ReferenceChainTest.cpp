// Our sound engine against an independent, plain scalar model of the same chain
// (tests/dsp/reference), sample by sample: designs first, then the resampler, the limiter,
// the engine alone and the whole four-knob chain.

#include "dsp/Biquad.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/TestSeams.h"
#include "dsp/TolvaDSP.h"
#include "dsp/TolvaLiteDSP.h"
#include "dsp/TolvaLiteLimiter.h"
#include "reference/RefBiquad.h"
#include "reference/RefEngine.h"
#include "reference/RefLimiter.h"
#include "reference/RefLiteChain.h"
#include "reference/RefOversampler.h"
#include "reference/RefSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct Agreement {
    double maxAbs = 0.0; // largest absolute difference
    long differing = 0;  // samples not equal to the bit
    long firstDiff = -1; // index of the first one
    void add(long i, float ours, float ref) {
        if (ours == ref || (std::isnan(ours) && std::isnan(ref))) return;
        if (firstDiff < 0) firstDiff = i;
        ++differing;
        maxAbs = std::max(maxAbs, std::fabs(static_cast<double>(ours) - ref));
    }
};

void expectSameSection(const zk::Biquad& ours, const zkref::Section& ref, const char* what) {
    EXPECT_EQ(ours.b0, ref.b0) << what;
    EXPECT_EQ(ours.b1, ref.b1) << what;
    EXPECT_EQ(ours.b2, ref.b2) << what;
    EXPECT_EQ(ours.a1, ref.a1) << what;
    EXPECT_EQ(ours.a2, ref.a2) << what;
}

zkref::Settings settingsOf(const zk::TolvaParams& p) {
    zkref::Settings s;
    s.bass = p.bass;
    s.bassMode = p.bassMode;
    s.sensitivity = p.sensitivity;
    s.highTune = p.highTune;
    s.highColor = p.highColor;
    s.high = p.high;
    s.enabled = p.enabled;
    s.widthOn = p.widthOn;
    s.width = p.width;
    s.tube = p.tube;
    s.autoGain = p.autoGain;
    s.outputGain = p.outputGain;
    s.mix = p.mix;
    s.midFreq = p.midFreq;
    s.midGain = p.midGain;
    s.analogNoise = p.analogNoise;
    return s;
}

// Block sizes walked in turn: odd, prime, one frame, longer than a chunk.
constexpr int kBlocks[] = {1, 37, 255, 7, 513, 101, 32, 1031, 3};

// ---------------------------------------------------------------------------------------------
// Designs: every prototype the engine uses, and the first-order sections, at several rates.

TEST(ReferenceDesign, MatchedAndFirstOrderSectionsEqualTheModel) {
    const double w1 = 50265.4824574367;
    const double air = std::pow(10.0, 7.6 * 0.8 / 40.0);
    const double wm = 2.0 * 3.141592653589793 * 400.0;
    const double ap = std::pow(10.0, 3.0 / 40.0);
    const zkref::Proto protos[] = {
        {1.5848931924611136, 21013.05673349919, 140441404.36079165, 1, 16691.264261281587,
         140441404.36079165},
        {1, 0, 0, 1, 477.5220833456485, 57006.835020692124},
        {0, 331.95235649435523, 0, 1, 331.95235649435523, 140704.6333995143},
        {0, 0, 3412356.5040502395, 1, 3930.332936831486, 3412356.5040502395},
        {air * air, air * std::sqrt(air) * w1 / 0.6, air * (w1 * w1), 1, std::sqrt(air) * w1 / 0.6,
         air * (w1 * w1)},
        {1, wm * ap / 0.9, wm * wm, 1, wm / (ap * 0.9), wm * wm},
        {1, 0, 0, 1, 1.0e5, 1.0e12}, // natural frequency above 0.95 of Nyquist
    };
    const double matchAt[] = {1681, 38, 59.7, 294, 8000, 400, 60000};
    for (double fs : {16000.0, 88200.0, 96000.0, 192000.0}) {
        for (size_t i = 0; i < std::size(protos); ++i) {
            const zkref::Proto& p = protos[i];
            zk::Biquad ours;
            ours.designMatched(zk::Analog2{p.num2, p.num1, p.num0, p.den2, p.den1, p.den0}, fs,
                               matchAt[i]);
            zkref::Section ref;
            zkref::matched(ref, p, fs, matchAt[i]);
            SCOPED_TRACE(testing::Message() << "fs " << fs << " prototype " << i);
            expectSameSection(ours, ref, "matched");
        }
        for (double f : {17.7, 200.0, 900.0, 9000.0, 28000.0}) {
            zk::Biquad hp, lp;
            hp.designHighPass1(f, fs);
            lp.designLowPass1(f, fs);
            zkref::Section rhp, rlp;
            zkref::highPass1(rhp, std::min(f, 0.45 * fs), fs);
            zkref::lowPass1(rlp, std::min(f, 0.45 * fs), fs);
            SCOPED_TRACE(testing::Message() << "fs " << fs << " corner " << f);
            expectSameSection(hp, rhp, "first-order high-pass");
            expectSameSection(lp, rlp, "first-order low-pass");
        }
    }
}

TEST(ReferenceDesign, PreparedAndDesignedEngineEqualsTheModel) {
    struct Case {
        float rate, highTune, highColor, tube, midGain, midFreq;
        int32_t bassMode;
    };
    const Case cases[] = {
        {44100.0f, 4.2f, 0.0f, 0.0f, 0.0f, 400.0f, 1},
        {48000.0f, 4.2f, 0.0f, 8.0f, 0.0f, 400.0f, 1},
        {96000.0f, 4.2f, 0.0f, 3.3f, 0.0f, 400.0f, 1},
        {48000.0f, 1.0f, 50.0f, 10.0f, 6.0f, 700.0f, 0},
        {44100.0f, 3.3f, 100.0f, 0.04f, -4.5f, 300.0f, 1},
        {48000.0f, 8.0f, 25.0f, 2.1f, 0.02f, 1000.0f, 1},
        {48000.0f, 2.0f, 75.0f, 5.0f, 9.0f, 450.0f, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << k.rate << " tune " << k.highTune << " color "
                                        << k.highColor << " tube " << k.tube);
        auto ours = std::make_unique<zk::TolvaDSP>();
        auto ref = std::make_unique<zkref::Engine>();
        ours->prepare(k.rate);
        ref->prepare(k.rate);
        zk::TolvaParams p;
        p.highTune = k.highTune;
        p.highColor = k.highColor;
        p.tube = k.tube;
        p.midGain = k.midGain;
        p.midFreq = k.midFreq;
        p.bassMode = k.bassMode;
        ours->design(p);
        ref->design(settingsOf(p));
        EXPECT_EQ(ours->osRate, ref->osRate);
        EXPECT_EQ(ours->widener.sideDelay.size(), ref->sideDelay.size());
        EXPECT_EQ(ours->hissHum.humStep, ref->humStep);
        EXPECT_EQ(ours->controls.controlCoeff, ref->controlCoeff);
        EXPECT_EQ(ours->level.envCoeff, ref->envCoeff);
        EXPECT_EQ(ours->level.attackCoeff, ref->attackCoeff);
        EXPECT_EQ(ours->level.releaseCoeff, ref->releaseCoeff);
        EXPECT_EQ(ours->widener.sideEnvCoeff, ref->sideEnvCoeff);
        EXPECT_EQ(ours->channelEnd.enableCoeff, ref->enableCoeff);
        EXPECT_EQ(ours->loudness.loudCoeff, ref->loudCoeff);
        EXPECT_EQ(ours->loudness.levelRelease, ref->levelRelease);
        EXPECT_EQ(ours->loudness.gainCoeff, ref->gainCoeff);
        EXPECT_EQ(ours->bassBand.bassGain, ref->bassGain);
        EXPECT_EQ(ours->highBand.highGain, ref->highGain);
        expectSameSection(ours->widener.sideHighPass, ref->sideHighPass, "sideHighPass");
        expectSameSection(ours->widener.sideLowPass, ref->sideLowPass, "sideLowPass");
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(ours->resampling.dcBlock[c].r, ref->dcR[c]);
            expectSameSection(ours->mid.midEq[c], ref->midEq[c], "midEq");
            expectSameSection(ours->bassBand.bassFilter[c], ref->bassFilter[c], "bassFilter");
            expectSameSection(ours->highBand.highFilter[c], ref->highFilter[c], "highFilter");
            expectSameSection(ours->tube.airShelf[c], ref->airShelf[c], "airShelf");
            expectSameSection(ours->channelEnd.subsonic1[c], ref->subsonic1[c], "subsonic1");
            expectSameSection(ours->channelEnd.subsonic2[c], ref->subsonic2[c], "subsonic2");
            expectSameSection(ours->channelEnd.topCut[c], ref->topCut[c], "topCut");
            expectSameSection(ours->hissHum.noiseLowPass[c], ref->noiseLowPass[c], "noiseLowPass");
            expectSameSection(ours->hissHum.noiseHighPass[c], ref->noiseHighPass[c],
                              "noiseHighPass");
            expectSameSection(ours->loudness.dryWeighting[c].shelf, ref->dryShelf[c], "dry shelf");
            expectSameSection(ours->loudness.dryWeighting[c].highPass, ref->dryHighPass[c],
                              "dry high-pass");
            expectSameSection(ours->loudness.wetWeighting[c].shelf, ref->wetShelf[c], "wet shelf");
            expectSameSection(ours->loudness.wetWeighting[c].highPass, ref->wetHighPass[c],
                              "wet high-pass");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Resampler and limiter on their own.

TEST(ReferenceBlocks, ResamplerEqualsTheModel) {
    const std::vector<float> x = zkref::musicChannel(20000, 48000.0, 0);
    zk::HalfBandOversampler ours;
    zkref::Resampler ref;
    Agreement up, down;
    for (size_t i = 0; i < x.size(); ++i) {
        float a = 0, b = 0, ra = 0, rb = 0;
        ours.upsample(x[i], a, b);
        ref.up(x[i], ra, rb);
        up.add(static_cast<long>(i), a, ra);
        up.add(static_cast<long>(i), b, rb);
        // Down-sample something other than the up-sampled pair, so both halves are checked.
        const float e = a * 0.7f - b * 0.2f;
        down.add(static_cast<long>(i), ours.downsample(e, b), ref.down(e, rb));
    }
    EXPECT_EQ(up.differing, 0) << "first at " << up.firstDiff;
    EXPECT_EQ(down.differing, 0) << "first at " << down.firstDiff;
}

TEST(ReferenceBlocks, LimiterEqualsTheModel) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " channels " << channels);
            auto ours = std::make_unique<zk::TolvaLiteLimiter>();
            auto ref = std::make_unique<zkref::Limiter>();
            ours->prepare(rate, 0.005f, 0.03f, 0.2f);
            ref->prepare(rate, 0.005f, 0.03f, 0.2f);
            ASSERT_EQ(ours->latencySamples, ref->latency);
            for (int p = 0; p < 3; ++p)
                for (int m = 0; m < 16; ++m)
                    EXPECT_EQ(ours->taps[p][m], ref->taps[p][m]);
            const std::vector<float> l = zkref::musicChannel(30000, rate, 0);
            const std::vector<float> r = zkref::musicChannel(30000, rate, 1);
            Agreement agree;
            for (size_t i = 0; i < l.size(); ++i) {
                // Driven hard enough to limit most of the time.
                float a[2] = {l[i] * 2.5f, r[i] * 2.5f};
                float b[2] = {a[0], a[1]};
                zk::TolvaLiteLimiterTestSeam::tick(*ours, a, channels, 0.96605086f);
                ref->tick(b, channels, 0.96605086f);
                for (int c = 0; c < channels; ++c)
                    agree.add(static_cast<long>(i), a[c], b[c]);
            }
            EXPECT_EQ(agree.differing, 0) << "first at " << agree.firstDiff;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The engine alone.

struct EngineCase {
    const char* name;
    float rate;
    int channels;
    zk::TolvaParams params;
};

zk::TolvaParams engineParams(float bass, float high, float width, float tube) {
    zk::TolvaParams p;
    p.bass = bass;
    p.high = high;
    p.width = width;
    p.tube = tube;
    return p;
}

std::vector<EngineCase> engineCases() {
    std::vector<EngineCase> cases;
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (int ch : {1, 2}) {
            cases.push_back({"all at maximum", rate, ch, engineParams(6, 6, 5, 8)});
            cases.push_back({"mid settings", rate, ch, engineParams(2.5f, 3.7f, 2.2f, 4.1f)});
        }
    }
    zk::TolvaParams general = engineParams(4, 5, 6, 10);
    general.bassMode = 0;
    general.highTune = 2.0f;
    general.highColor = 75.0f;
    general.midGain = -6.0f;
    general.midFreq = 650.0f;
    general.mix = 70.0f;
    general.sensitivity = 3.0f;
    cases.push_back({"general settings", 48000.0f, 2, general});
    zk::TolvaParams manual = engineParams(1, 2, 3, 4);
    manual.autoGain = 0.0f;
    manual.outputGain = -4.5f;
    manual.enabled = 0.0f;
    manual.analogNoise = 0.0f;
    cases.push_back({"manual gain, disabled, no hiss", 44100.0f, 2, manual});
    return cases;
}

enum class EnginePath { reference, optimisedLibrary, optimisedFast };

Agreement runEngine(const EngineCase& k, EnginePath path, zk::SimdLanes lanes, int frames) {
    std::vector<float> in[2] = {zkref::musicChannel(frames, k.rate, 0),
                                zkref::musicChannel(frames, k.rate, 1)};
    std::vector<float> outOurs[2] = {std::vector<float>(in[0].size()),
                                     std::vector<float>(in[0].size())};
    std::vector<float> outRef[2] = {outOurs[0], outOurs[1]};
    auto ours = std::make_unique<zk::TolvaDSP>();
    auto ref = std::make_unique<zkref::Engine>();
    ours->prepare(k.rate);
    ref->prepare(k.rate);
    EXPECT_TRUE(zk::TolvaDSPTestSeam::setLanes(*ours, lanes));
    const zkref::Settings s = settingsOf(k.params);
    Agreement agree;
    int pos = 0;
    for (int b = 0; pos < frames; ++b) {
        const int n = std::min(kBlocks[b % std::size(kBlocks)], frames - pos);
        const float* i[2] = {in[0].data() + pos, in[1].data() + pos};
        float* o[2] = {outOurs[0].data() + pos, outOurs[1].data() + pos};
        float* r[2] = {outRef[0].data() + pos, outRef[1].data() + pos};
        // Keep the engine's process within its contract: at most 256 frames.
        for (int at = 0; at < n; at += 256) {
            const int m = std::min(256, n - at);
            const float* ia[2] = {i[0] + at, i[1] + at};
            float* oa[2] = {o[0] + at, o[1] + at};
            float* ra[2] = {r[0] + at, r[1] + at};
            if (path == EnginePath::reference)
                zk::TolvaDSPTestSeam::processReference(*ours, ia, oa, k.channels, m, k.params);
            else
                zk::TolvaDSPTestSeam::processOptimised(*ours, ia, oa, k.channels, m, k.params,
                                                       path == EnginePath::optimisedFast
                                                           ? zk::EngineMath::fast
                                                           : zk::EngineMath::library);
            ref->process(ia, ra, k.channels, m, s);
        }
        pos += n;
    }
    for (int c = 0; c < k.channels; ++c)
        for (int n = 0; n < frames; ++n)
            agree.add(n, outOurs[c][static_cast<size_t>(n)], outRef[c][static_cast<size_t>(n)]);
    return agree;
}

TEST(ReferenceEngine, PlainAndLibraryPathsEqualTheModelToTheBit) {
    for (const EngineCase& k : engineCases()) {
        const int frames = static_cast<int>(k.rate * 0.5f);
        // The plain path once, the library path in every lane width the processor runs.
        std::vector<std::pair<EnginePath, zk::SimdLanes>> paths = {
            {EnginePath::reference, zk::SimdLanes::sse2}};
        for (zk::SimdLanes lanes : zk::TolvaDSPTestSeam::lanesFor(k.channels))
            paths.emplace_back(EnginePath::optimisedLibrary, lanes);
        for (const auto& [path, lanes] : paths) {
            const Agreement a = runEngine(k, path, lanes, frames);
            SCOPED_TRACE(testing::Message()
                         << k.name << ", " << k.rate << " Hz, " << k.channels << " ch, "
                         << (path == EnginePath::reference ? "plain" : zk::simdLanesName(lanes)));
            EXPECT_EQ(a.differing, 0) << "first at " << a.firstDiff << ", max " << a.maxAbs;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The whole four-knob chain.

struct ChainCase {
    const char* name;
    float rate;
    int channels;
    float bass, high, surround, tube;
    // A knob turn half-way through the material (-1 = none).
    float bass2 = -1, high2 = -1, surround2 = -1, tube2 = -1;
    // A same-rate prepare (a deferred clear) three quarters of the way through.
    bool clearLate = false;
};

std::vector<ChainCase> chainCases() {
    std::vector<ChainCase> cases;
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (int ch : {1, 2}) {
            cases.push_back({"all at maximum", rate, ch, 6, 6, 5, 8});
            cases.push_back({"all at zero", rate, ch, 0, 0, 0, 0});
            cases.push_back(
                {"knobs turned", rate, ch, 1.5f, 4.0f, 2.5f, 3.0f, 5.5f, 0.5f, 4.5f, 7.9f});
        }
    }
    cases.push_back({"beyond the ranges", 48000.0f, 2, 9, -1, 7, 12});
    cases.push_back({"cleared late", 44100.0f, 2, 4, 5, 3, 6, -1, -1, -1, -1, true});
    cases.push_back({"cleared late", 96000.0f, 1, 6, 6, 5, 8, 2, 2, 2, 2, true});
    return cases;
}

// Every case in every lane width the processor runs.
std::vector<std::pair<ChainCase, zk::SimdLanes>> chainCasesInEveryLaneWidth() {
    std::vector<std::pair<ChainCase, zk::SimdLanes>> all;
    for (const ChainCase& k : chainCases())
        for (zk::SimdLanes lanes : zk::TolvaDSPTestSeam::lanesFor(k.channels))
            all.emplace_back(k, lanes);
    return all;
}

struct ChainResult {
    Agreement agree;
    double errorEnergyDb = -400.0; // difference energy over reference energy
    float peak = 0.0f;             // largest output magnitude of ours
    long meterDiffering = 0;       // blocks after which the needles differ
};

ChainResult runChain(const ChainCase& k, zk::EngineMath math, zk::SimdLanes lanes) {
    const int frames = static_cast<int>(k.rate * 0.8f);
    const std::vector<float> in[2] = {zkref::musicChannel(frames, k.rate, 0),
                                      zkref::musicChannel(frames, k.rate, 1)};
    std::vector<float> outOurs[2] = {std::vector<float>(in[0].size()),
                                     std::vector<float>(in[0].size())};
    std::vector<float> outRef[2] = {outOurs[0], outOurs[1]};
    auto ours = std::make_unique<zk::TolvaLiteDSP>();
    auto ref = std::make_unique<zkref::LiteChain>();
    zk::TolvaDSPTestSeam::setEngineMath(ours->engine, math);
    ours->prepare(k.rate);
    ref->prepare(k.rate);
    EXPECT_TRUE(zk::TolvaLiteDSPTestSeam::setLanes(*ours, lanes));
    ChainResult res;
    int pos = 0;
    bool cleared = false;
    for (int b = 0; pos < frames; ++b) {
        const int n = std::min(kBlocks[b % std::size(kBlocks)], frames - pos);
        if (k.clearLate && !cleared && pos >= frames * 3 / 4) {
            ours->prepare(k.rate);
            ref->prepare(k.rate);
            cleared = true;
        }
        const bool turned = pos >= frames / 2 && k.bass2 >= 0;
        const float bass = turned ? k.bass2 : k.bass, high = turned ? k.high2 : k.high;
        const float surround = turned ? k.surround2 : k.surround;
        const float tube = turned ? k.tube2 : k.tube;
        const float* i[2] = {in[0].data() + pos, in[1].data() + pos};
        float* o[2] = {outOurs[0].data() + pos, outOurs[1].data() + pos};
        float* r[2] = {outRef[0].data() + pos, outRef[1].data() + pos};
        ours->process(i, o, k.channels, n, bass, high, surround, tube);
        ref->process(i, r, k.channels, n, bass, high, surround, tube);
        if (ours->meterPos != ref->meterPos || ours->meterVel != ref->meterVel)
            ++res.meterDiffering;
        pos += n;
    }
    double diff = 0.0, energy = 0.0;
    for (int c = 0; c < k.channels; ++c) {
        for (int n = 0; n < frames; ++n) {
            const float a = outOurs[c][static_cast<size_t>(n)];
            const float e = outRef[c][static_cast<size_t>(n)];
            res.agree.add(n, a, e);
            diff += (static_cast<double>(a) - e) * (static_cast<double>(a) - e);
            energy += static_cast<double>(e) * e;
            res.peak = std::max(res.peak, std::fabs(a));
        }
    }
    if (diff > 0.0) res.errorEnergyDb = 10.0 * std::log10(diff / energy);
    return res;
}

TEST(ReferenceChain, LiteChainWithLibraryMathEqualsTheModelToTheBit) {
    for (const auto& [k, lanes] : chainCasesInEveryLaneWidth()) {
        const ChainResult r = runChain(k, zk::EngineMath::library, lanes);
        SCOPED_TRACE(testing::Message() << k.name << ", " << k.rate << " Hz, " << k.channels
                                        << " ch, " << zk::simdLanesName(lanes));
        EXPECT_EQ(r.agree.differing, 0)
            << "first at " << r.agree.firstDiff << ", max " << r.agree.maxAbs;
        EXPECT_EQ(r.meterDiffering, 0);
        EXPECT_LE(r.peak, zk::TolvaLiteDSP::kCeiling);
    }
}

TEST(ReferenceChain, ProductChainStaysWithinAFloatsRoundingOfTheModel) {
    for (const auto& [k, lanes] : chainCasesInEveryLaneWidth()) {
        const ChainResult r = runChain(k, zk::EngineMath::fast, lanes);
        SCOPED_TRACE(testing::Message() << k.name << ", " << k.rate << " Hz, " << k.channels
                                        << " ch, " << zk::simdLanesName(lanes));
        std::printf("[ fast path ] %-20s %6.0f Hz %d ch %-6s: max abs %.3g (%.1f dBFS), error "
                    "energy %.1f dB, peak %.4f\n",
                    k.name, k.rate, k.channels, zk::simdLanesName(lanes), r.agree.maxAbs,
                    20.0 * std::log10(r.agree.maxAbs), r.errorEnergyDb, r.peak);
        EXPECT_LT(r.errorEnergyDb, -100.0);
        EXPECT_LE(r.peak, zk::TolvaLiteDSP::kCeiling);
    }
}

} // namespace
