// The one-channel audio path in vector lanes, compiled once per instruction set beside the
// two-channel kernel (included after StereoKernel.h, whose lane types and helpers it uses).
//
// One channel leaves the two-channel kernel's lanes half empty and its passes, each bound by
// the latency of its own short recurrences, no shorter. So the lanes hold the channel's
// independent sections instead (up-sampling chains A and B, the hiss filters with the dry
// loudness weighting, the bass band with the high band), and the passes of consecutive control
// sub-blocks run interleaved: one loop over the steps runs the dry pass of sub-block b, the
// channel pass of b - 1, the tube pass of b - 2, the gain recurrence of b - 3 and the
// down-sampling of b - 4. Each pass keeps its own state and takes its sub-blocks in order, so
// the recurrences of five passes overlap while every value still comes from the plain path's
// IEEE operations in the plain path's order: with the library functions the output equals the
// plain path bit for bit, in every lane width.

#pragma once

#include "dsp/StereoKernel.h"

#include "dsp/LaneRegion.h"

ZK_LANES_BEGIN
#define ZK_LANES_REGION 1

namespace zk {
namespace {

// Per-step values of one sub-block of the one-channel path. Batches run over whole vectors;
// past a short sub-block's last step they compute values that nothing reads.
struct MonoScratch {
    alignas(64) float x[kSteps];           // up-sampled input: the dry copy
    alignas(64) float w[kSteps];           // working values
    alignas(64) float ra[kSteps];          // hiss noise
    alignas(64) int32_t rb[kSteps];        // broadband noise words
    alignas(64) int32_t r3[kSteps];        // tube noise words
    alignas(64) float hiss[kSteps];        // filtered hiss, then the hiss term of the sum
    alignas(64) float dryWeighted[kSteps]; // loudness-weighted dry signal
    alignas(64) float tanhIn[2 * kSteps];  // drive u, then u / 2
    alignas(64) float level[kSteps];       // peak power, level envelope, detector level, its log
    alignas(64) float target[kSteps];      // detector target
    alignas(64) double phase[kSteps];      // hum phase
    alignas(64) float h1[kSteps];          // 50 Hz hum
    alignas(64) float h2[kSteps];          // 150 Hz hum
    alignas(64) float dryPowerNow[kSteps]; // weighted dry power of the step
    alignas(64) float dryLevelNow[kSteps]; // its square root
    alignas(64) int32_t gate[kSteps];      // dry level above the loudness gate (-1) or not (0)
    alignas(64) double wetPower[kSteps];   // weighted powers after the step
    alignas(64) double dryPower[kSteps];
    alignas(64) int32_t fresh[kSteps];  // loudness measured afresh (-1) or held (0)
    alignas(64) double ratio[kSteps];   // wet over dry power where freshly measured
    alignas(64) float db[kSteps];       // their level difference
    alignas(64) float exponent[kSteps]; // output gain exponent
    alignas(64) float gain[kSteps];     // output gain
};

// Chains A and B of one channel in lanes 0 and 1; lanes 2 and 3 hold zero coefficients and
// state, so they stay zero.
inline AllpassQuad loadPair(const HalfBandOversampler& os, bool upward) noexcept {
    const AllpassChain& a = upward ? os.upA : os.downA;
    const AllpassChain& b = upward ? os.upB : os.downB;
    AllpassQuad q;
    for (int k = 0; k < 6; ++k) {
        q.c[k] = F4{kHalfBandChainA[k], kHalfBandChainB[k], 0.0f, 0.0f};
        q.y[k] = F4{a[k].yMem, b[k].yMem, 0.0f, 0.0f};
    }
    q.in0 = F4{a[0].xMem, b[0].xMem, 0.0f, 0.0f};
    return q;
}

inline void storePair(const AllpassQuad& q, HalfBandOversampler& os, bool upward) noexcept {
    AllpassChain* chains[2] = {upward ? &os.upA : &os.downA, upward ? &os.upB : &os.downB};
    for (int l = 0; l < 2; ++l) {
        (*chains[l])[0].xMem = q.in0[l];
        for (int k = 0; k < 6; ++k) {
            (*chains[l])[k].yMem = q.y[k][l];
            if (k > 0) (*chains[l])[k].xMem = q.y[k - 1][l];
        }
    }
}

// Input: up-sampling, the level envelope, the noise generators, the hum phase, the hiss
// filters and the dry loudness weighting.
struct MonoDryStage {
    AllpassQuad up;
    I4 noise; // lane 0: the generator
    double humPhase;
    float levelEnv;
    // Lanes: hiss high-pass, dry shelf; then hiss low-pass, dry high-pass.
    SectionLanes<D2, 2> hissDryA, hissDryB;
    float envCoeff;
    double humStep;
    // Without the layer the hiss lanes run on zeros; their state is put back afterwards.
    D2 heldA1, heldA2, heldB1, heldB2;

    explicit MonoDryStage(TolvaDSP& e) noexcept
        : up(loadPair(e.resampling.oversampler[0], true)),
          noise(I4{static_cast<int32_t>(e.hissHum.noiseState[0]), 0, 0, 0}),
          humPhase(e.hissHum.humPhase), levelEnv(e.level.levelEnv),
          hissDryA({&e.hissHum.noiseHighPass[0], &e.loudness.dryWeighting[0].shelf}),
          hissDryB({&e.hissHum.noiseLowPass[0], &e.loudness.dryWeighting[0].highPass}),
          envCoeff(e.level.envCoeff), humStep(e.hissHum.humStep) {}

    void store(TolvaDSP& e) const noexcept {
        storePair(up, e.resampling.oversampler[0], true);
        e.hissHum.noiseState[0] = static_cast<uint32_t>(noise[0]);
        e.hissHum.humPhase = humPhase;
        e.level.levelEnv = levelEnv;
        hissDryA.store();
        hissDryB.store();
    }

    // Up-sampling and the peak power of every step: before the steps.
    void begin(MonoScratch& sc, const float* in, int n, bool analog) noexcept {
        AllpassQuad q = up;
        for (int i = 0; i < n; ++i)
            store2(sc.x + 2 * i, q.run(F4{in[i], in[i], 0.0f, 0.0f}));
        up = q;
        // max(0, x^2), as the plain path's std::max from 0.
        for (int k = 0; k < roundUp(2 * n, 16); k += 16) {
            const F16 v = loadv<F16>(sc.x + k);
            const F16 sq = v * v;
            storev(sc.level + k, sel(lessThan(F16{}, sq), sq, F16{}));
        }
        if (!analog) {
            heldA1 = hissDryA.s.s1;
            heldA2 = hissDryA.s.s2;
            heldB1 = hissDryB.s.s1;
            heldB2 = hissDryB.s.s2;
        }
    }

    void step(MonoScratch& sc, int k, bool analog) noexcept {
        levelEnv = levelEnv + envCoeff * (sc.level[k] - levelEnv);
        sc.level[k] = levelEnv;
        float ra = 0.0f;
        if (analog) {
            // Hiss, broadband and tube noise, in that order.
            const I4 r1 = xorshift(noise);
            const I4 r2 = xorshift(r1);
            noise = xorshift(r2);
            ra = noise4(r1)[0];
            sc.ra[k] = ra;
            sc.rb[k] = r2[0];
            sc.r3[k] = noise[0];
            humPhase += humStep;
            humPhase = humPhase > kTwoPi ? humPhase - kTwoPi : humPhase;
            sc.phase[k] = humPhase;
        }
        const F4 hd = narrow2(
            hissDryB.s.step(widen2(narrow2(hissDryA.s.step(widen2(F4{ra, sc.x[k], 0.0f, 0.0f}))))));
        sc.hiss[k] = hd[0];
        sc.dryWeighted[k] = hd[1];
    }

    // Detector targets, the dry power and level, hum and the hiss term: after the steps.
    template <class Math>
    void end(MonoScratch& sc, int steps, const TolvaTargets& t, const TolvaHeld& h) noexcept {
        if (!h.analogOn) {
            hissDryA.s.s1[0] = heldA1[0];
            hissDryA.s.s2[0] = heldA2[0];
            hissDryB.s.s1[0] = heldB1[0];
            hissDryB.s.s2[0] = heldB2[0];
        }
        const int n16 = roundUp(steps, 16);
        for (int k = 0; k < n16; k += 16) {
            const F16 env2 = 2.0f * loadv<F16>(sc.level + k);
            storev(sc.level + k, sel(lessThan(F16{} + 1e-12f, env2), env2, F16{} + 1e-12f));
            const F16 v = loadv<F16>(sc.dryWeighted + k);
            const F16 power = v * v;
            storev(sc.dryPowerNow + k, power);
            storev(sc.dryLevelNow + k, sqrt16(power));
        }
        Math::log10Batch(sc.level, sc.level, n16);
        for (int k = 0; k < n16; k += 16) {
            const F16 lg = loadv<F16>(sc.level + k);
            storev(sc.target + k, vclamp((10.0f * lg + t.detOffset + 6.0f) / 12.0f, 0.0f, 1.0f));
        }
        if (h.analogOn) {
            Math::humBatch(sc.phase, sc.h1, sc.h2, n16);
            const float analog = h.analogAmount;
            for (int k = 0; k < n16; k += 16) {
                storev(sc.h1 + k, loadv<F16>(sc.h1 + k) * analog * 3.4e-7f);
                const F16 h2 = loadv<F16>(sc.h2 + k) * analog * 6.3e-7f;
                const F16 ra = loadv<F16>(sc.ra + k);
                const F16 rb = noise16(loadv<I16>(sc.rb + k));
                const F16 f = loadv<F16>(sc.hiss + k);
                const F16 inner = (2.7e-6f * rb + h.hissLevel * (0.03f * ra + f)) + h2;
                storev(sc.hiss + k, analog * inner);
            }
        }
    }
};

// Mid EQ, bass and high bands, the sum, subsonic and top cut, enable crossfade; the detector,
// the enable glide and the dry level follower with the loudness gate beside them.
struct MonoChannelStage {
    float detector, enableSm;
    Sections<double> midEq;
    Sections<D2> bands; // bass band, high band
    Sections<double> subsonic1, subsonic2, topCut;
    float dryLevel;
    double dryPower;
    float attack, release, enableCoeff, levelRelease;
    double loudCoeff;

    static Sections<double> load(const Biquad& q) noexcept {
        return {q.b0, q.b1, q.b2, q.a1, q.a2, q.s1, q.s2};
    }
    static void put(const Sections<double>& s, Biquad& q) noexcept {
        q.s1 = s.s1;
        q.s2 = s.s2;
    }

    explicit MonoChannelStage(TolvaDSP& e) noexcept
        : detector(e.level.detector), enableSm(e.channelEnd.enableSm.value),
          midEq(load(e.mid.midEq[0])),
          bands(SectionLanes<D2, 2>({&e.bassBand.bassFilter[0], &e.highBand.highFilter[0]}).s),
          subsonic1(load(e.channelEnd.subsonic1[0])), subsonic2(load(e.channelEnd.subsonic2[0])),
          topCut(load(e.channelEnd.topCut[0])), dryLevel(e.loudness.dryLevel),
          dryPower(e.loudness.dryPower), attack(e.level.attackCoeff), release(e.level.releaseCoeff),
          enableCoeff(e.channelEnd.enableCoeff), levelRelease(e.loudness.levelRelease),
          loudCoeff(static_cast<double>(e.loudness.loudCoeff)) {}

    void store(TolvaDSP& e) const noexcept {
        e.level.detector = detector;
        e.channelEnd.enableSm.value = enableSm;
        put(midEq, e.mid.midEq[0]);
        e.bassBand.bassFilter[0].s1 = bands.s1[0];
        e.bassBand.bassFilter[0].s2 = bands.s2[0];
        e.highBand.highFilter[0].s1 = bands.s1[1];
        e.highBand.highFilter[0].s2 = bands.s2[1];
        put(subsonic1, e.channelEnd.subsonic1[0]);
        put(subsonic2, e.channelEnd.subsonic2[0]);
        put(topCut, e.channelEnd.topCut[0]);
        e.loudness.dryLevel = dryLevel;
        e.loudness.dryPower = dryPower;
    }

    static float section(Sections<double>& s, float x) noexcept {
        return static_cast<float>(s.step(static_cast<double>(x)));
    }

    void step(MonoScratch& sc, int k, const TolvaTargets& t, const TolvaHeld& h) noexcept {
        // Selects in lane 0 rather than branches, which the data would mispredict.
        const F4 tg = splat4(sc.target[k]);
        const F4 det = splat4(detector);
        detector = (det + sel(lessThan(det, tg), splat4(attack), splat4(release)) * (tg - det))[0];
        // A glide that sits on its target stays there to the bit.
        enableSm = enableSm + enableCoeff * (t.enable - enableSm);
        const float d = sc.x[k];
        const float m = section(midEq, d) + (h.analogOn ? sc.h1[k] : 0.0f);
        const D2 loHi = bands.step(D2{} + static_cast<double>(m));
        const float lo = static_cast<float>(loHi[0]);
        const float hi = static_cast<float>(loHi[1]);
        const float s = ((lo * h.bassWeight + m) + hi * (h.highWeight * detector)) +
                        (h.analogOn ? sc.hiss[k] : 0.0f);
        const float z = section(topCut, section(subsonic2, section(subsonic1, s)));
        sc.w[k] = d + (z - d) * enableSm;

        const F4 L = splat4(sc.dryLevelNow[k]);
        const F4 follower = splat4(dryLevel);
        dryLevel = sel(lessThan(follower, L), L, L + (follower - L) * splat4(levelRelease))[0];
        const L2 open =
            lessThan(D2{} + static_cast<double>(0.00316f), D2{} + static_cast<double>(dryLevel));
        const D2 dp = D2{} + dryPower;
        const D2 Pd = D2{} + static_cast<double>(sc.dryPowerNow[k]);
        dryPower = sel(open, dp + (D2{} + loudCoeff) * (Pd - dp), dp)[0];
        sc.gate[k] = static_cast<int32_t>(open[0]);
        sc.dryPower[k] = dryPower;
    }

    // The saturator's tanh of every step in one batch: after the steps.
    template <class Math> static void end(MonoScratch& sc, int steps, const TolvaHeld& h) noexcept {
        const int n = roundUp(steps, 16);
        float* driven = sc.tanhIn;
        float* halved = sc.tanhIn + n;
        for (int k = 0; k < n; k += 16) {
            F16 u = loadv<F16>(sc.w + k);
            if (h.analogOn)
                u = u + noise16(loadv<I16>(sc.r3 + k)) * h.analogAmount * 0.927f * 7.2e-6f;
            storev(driven + k, h.drive * u);
            storev(halved + k, 0.5f * u);
        }
        Math::tanhBatch(sc.tanhIn, 2 * n);
        for (int k = 0; k < n; k += 16) {
            const F16 ev = 2.0f * loadv<F16>(halved + k);
            storev(sc.w + k, loadv<F16>(driven + k) * h.invDrive + h.evenGain * (ev * ev));
        }
    }
};

// Air shelf, dry/wet mix, and the wet loudness weighting with the wet power.
struct MonoTubeStage {
    Sections<double> airShelf, wetShelf, wetHighPass;
    double wetPower;
    double loudCoeff;

    explicit MonoTubeStage(TolvaDSP& e) noexcept
        : airShelf(MonoChannelStage::load(e.tube.airShelf[0])),
          wetShelf(MonoChannelStage::load(e.loudness.wetWeighting[0].shelf)),
          wetHighPass(MonoChannelStage::load(e.loudness.wetWeighting[0].highPass)),
          wetPower(e.loudness.wetPower), loudCoeff(static_cast<double>(e.loudness.loudCoeff)) {}

    void store(TolvaDSP& e) const noexcept {
        MonoChannelStage::put(airShelf, e.tube.airShelf[0]);
        MonoChannelStage::put(wetShelf, e.loudness.wetWeighting[0].shelf);
        MonoChannelStage::put(wetHighPass, e.loudness.wetWeighting[0].highPass);
        e.loudness.wetPower = wetPower;
    }

    void step(MonoScratch& sc, int k, const TolvaHeld& h) noexcept {
        const float tube = MonoChannelStage::section(airShelf, sc.w[k]) * h.tubeTrim;
        const float d = sc.x[k];
        const float wv = d + (tube - d) * h.mix;
        sc.w[k] = wv;
        const float kw =
            MonoChannelStage::section(wetHighPass, MonoChannelStage::section(wetShelf, wv));
        const float Pw = kw * kw;
        const D2 wp = D2{} + wetPower;
        const L2 open = L2{} + static_cast<int64_t>(sc.gate[k]);
        wetPower =
            sel(open, wp + (D2{} + loudCoeff) * (D2{} + static_cast<double>(Pw) - wp), wp)[0];
        sc.wetPower[k] = wetPower;
    }

    // Wet over dry power and its level difference: after the steps.
    template <class Math> static void end(MonoScratch& sc, int steps) noexcept {
        const int n8 = roundUp(steps, 8);
        for (int k = 0; k < n8; k += 8) {
            const D8 wet = loadv<D8>(sc.wetPower + k);
            const D8 dry = loadv<D8>(sc.dryPower + k);
            const L8 open = __builtin_convertvector(loadv<I8>(sc.gate + k), L8);
            const L8 fresh = open & lessThan(D8{} + 1e-12, wet) & lessThan(D8{} + 1e-12, dry);
            storev(sc.fresh + k, __builtin_convertvector(fresh, I8));
            storev(sc.ratio + k, sel(fresh, wet / dry, D8{} + 1.0));
        }
        Math::powerRatioDbBatch(sc.ratio, sc.db, n8);
    }
};

// The loudness compensation gain's recurrence.
struct MonoGainStage {
    float loudnessDelta, gainState, gainCoeff;

    explicit MonoGainStage(TolvaDSP& e) noexcept
        : loudnessDelta(e.loudness.loudnessDelta), gainState(e.loudness.gainState),
          gainCoeff(e.loudness.gainCoeff) {}

    void store(TolvaDSP& e) const noexcept {
        e.loudness.loudnessDelta = loudnessDelta;
        e.loudness.gainState = gainState;
    }

    void step(MonoScratch& sc, int k, const TolvaTargets& t, const TolvaHeld& h) noexcept {
        loudnessDelta = sc.fresh[k] ? sc.db[k] : loudnessDelta;
        if (t.autoGain) {
            // clamp(-delta, -40, 40) with the plain path's max, then min.
            const float lo = -loudnessDelta < -40.0f ? -40.0f : -loudnessDelta;
            const float tg = 40.0f < lo ? 40.0f : lo;
            gainState = tg + (gainState - tg) * gainCoeff;
            sc.exponent[k] = 0.05f * gainState;
        } else {
            gainState = gainState * gainCoeff;
            sc.exponent[k] = 0.05f * (gainState + h.trimDb);
        }
    }

    // The gain's powers of ten, applied: after the steps.
    template <class Math> static void end(MonoScratch& sc, int steps) noexcept {
        const int n16 = roundUp(steps, 16);
        Math::pow10Batch(sc.exponent, sc.gain, n16);
        for (int k = 0; k < n16; k += 16)
            storev(sc.w + k, loadv<F16>(sc.w + k) * loadv<F16>(sc.gain + k));
    }
};

// Down-sampling (chain A on the first sample, chain B on the held second sample) and the DC
// blocker, one host frame per step of the loop.
struct MonoDownStage {
    AllpassQuad down;
    float heldOdd, dcX1, dcY1, dcR;

    explicit MonoDownStage(TolvaDSP& e) noexcept
        : down(loadPair(e.resampling.oversampler[0], false)),
          heldOdd(e.resampling.oversampler[0].heldOdd), dcX1(e.resampling.dcBlock[0].x1),
          dcY1(e.resampling.dcBlock[0].y1), dcR(e.resampling.dcBlock[0].r) {}

    void store(TolvaDSP& e) const noexcept {
        storePair(down, e.resampling.oversampler[0], false);
        e.resampling.oversampler[0].heldOdd = heldOdd;
        e.resampling.dcBlock[0].x1 = dcX1;
        e.resampling.dcBlock[0].y1 = dcY1;
    }

    void frame(const MonoScratch& sc, int i, float* out) noexcept {
        const F4 dn = down.run(F4{sc.w[2 * i], heldOdd, 0.0f, 0.0f});
        heldOdd = sc.w[2 * i + 1];
        const float y = (dn[0] + dn[1]) * 0.5f;
        const float v = dcR * dcY1 + (y - dcX1);
        dcX1 = y;
        dcY1 = v;
        out[i] = v;
    }
};

template <class Math> void runMono(const EngineKernelCall& call) noexcept {
    TolvaDSP& e = *call.engine;
    const TolvaTargets& t = *call.targets;
    MonoDryStage dry(e);
    MonoChannelStage channel(e);
    MonoTubeStage tube(e);
    MonoGainStage gain(e);
    MonoDownStage down(e);

    // Sub-block b's scratch is ring[b % kDepth] from its dry pass to its down-sampling.
    constexpr int kDepth = 5;
    MonoScratch ring[kDepth];
    // A short last sub-block leaves parts of its scratch unwritten, which the batches read.
    if (call.frames % kFrames != 0) __builtin_memset(ring, 0, sizeof ring);
    const int blocks = (call.frames + kFrames - 1) / kFrames;
    const auto framesOf = [&](int b) {
        return b < 0 || b >= blocks
                   ? 0
                   : (call.frames - b * kFrames < kFrames ? call.frames - b * kFrames : kFrames);
    };

    for (int r = 0; r < blocks + kDepth - 1; ++r) {
        // Sub-blocks of the five passes in this round (none where the index is out of range).
        const int bDry = r, bChannel = r - 1, bTube = r - 2, bGain = r - 3, bDown = r - 4;
        const int nDry = framesOf(bDry), nChannel = framesOf(bChannel), nTube = framesOf(bTube),
                  nGain = framesOf(bGain), nDown = framesOf(bDown);
        MonoScratch& scDry = ring[(r + kDepth) % kDepth];
        MonoScratch& scChannel = ring[(r + kDepth - 1) % kDepth];
        MonoScratch& scTube = ring[(r + kDepth - 2) % kDepth];
        MonoScratch& scGain = ring[(r + kDepth - 3) % kDepth];
        MonoScratch& scDown = ring[(r + kDepth - 4) % kDepth];
        const TolvaHeld& hDry = call.held[nDry ? bDry : 0];
        const TolvaHeld& hChannel = call.held[nChannel ? bChannel : 0];
        const TolvaHeld& hTube = call.held[nTube ? bTube : 0];
        const TolvaHeld& hGain = call.held[nGain ? bGain : 0];

        if (nDry) dry.begin(scDry, call.in[0] + bDry * kFrames, nDry, hDry.analogOn);
        const int stepsDry = 2 * nDry, stepsChannel = 2 * nChannel, stepsTube = 2 * nTube,
                  stepsGain = 2 * nGain;
        float* outDown = nDown ? call.out[0] + bDown * kFrames : nullptr;
        for (int k = 0; k < kSteps; ++k) {
            if (k < stepsDry) dry.step(scDry, k, hDry.analogOn);
            if (k < stepsChannel) channel.step(scChannel, k, t, hChannel);
            if (k < stepsTube) tube.step(scTube, k, hTube);
            if (k < stepsGain) gain.step(scGain, k, t, hGain);
            if (k < nDown) down.frame(scDown, k, outDown);
        }
        if (nDry) dry.template end<Math>(scDry, stepsDry, t, hDry);
        if (nChannel) MonoChannelStage::end<Math>(scChannel, stepsChannel, hChannel);
        if (nTube) MonoTubeStage::end<Math>(scTube, stepsTube);
        if (nGain) MonoGainStage::end<Math>(scGain, stepsGain);
    }

    dry.store(e);
    channel.store(e);
    tube.store(e);
    gain.store(e);
    down.store(e);
}

void runMonoKernel(const EngineKernelCall& call) noexcept {
    if (call.math == EngineMath::fast)
        runMono<WideFastMath>(call);
    else
        runMono<LibraryMath>(call);
}

} // namespace
} // namespace zk

#undef ZK_LANES_REGION
ZK_LANES_END
