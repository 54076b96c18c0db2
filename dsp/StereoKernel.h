// The two-channel audio path in vector lanes, written once and compiled once per instruction
// set: a translation unit (LaneKernelsSse2.cpp, ...Avx2.cpp, ...Avx512.cpp) defines its
// instruction set (LaneRegion.h), includes this header and defines its kernel set.
//
// A control sub-block (32 host frames, 64 oversampled steps) runs as passes over its steps,
// each pass one part of the chain for every step: the parts are linked only through their own
// short recurrences, so the processor overlaps consecutive steps instead of waiting out the
// whole chain of one step, and the functions of whole batches of steps (logarithms, powers,
// sines, tanh) run as wide as the registers allow. Independent sections share lanes: the
// hiss filters with the dry loudness weighting, the bass band with the high band. Every lane
// performs the plain path's IEEE operations in the plain path's order (no fused multiply-add),
// so with the library functions the output equals the plain path bit for bit, and every
// lane width gives the same bits. State lives in locals for the call and is written back to
// the engine's stages at its end.
//
// Everything below the includes is compiled for the region's instruction set and has internal
// linkage, so no function of one instruction set can stand in for another's at link time;
// what the region calls from the headers above it keeps the base instruction set.

#pragma once

#include "dsp/LaneKernels.h"
#include "dsp/TolvaDSP.h"
#include "dsp/TolvaDSPStages.h"
#include "dsp/TolvaMath.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <immintrin.h>

#include "dsp/LaneRegion.h"

ZK_LANES_BEGIN
#define ZK_LANES_REGION 1

namespace zk {
namespace {

#include "dsp/LaneTypes.h"
// (after the lane types, which it uses)
#include "dsp/LaneMath.h"

constexpr int kFrames = 32;         // host frames per control sub-block
constexpr int kSteps = 2 * kFrames; // oversampled steps per sub-block
constexpr double kTwoPi = 6.283185307179586;

// Per-step values of one sub-block. Two-channel arrays hold step k's channels at 2k, 2k + 1.
// Batches run over whole vectors; past a short sub-block's last step they compute values
// that nothing reads (the scratch of a call with a short sub-block is zeroed first, so they
// are never uninitialised; a whole sub-block writes every value before it is read).
struct Scratch {
    alignas(64) float x[2 * kSteps];           // up-sampled input: the dry copy
    alignas(64) float w[2 * kSteps];           // working values
    alignas(64) float ra[2 * kSteps];          // hiss noise
    alignas(64) int32_t rb[2 * kSteps];        // broadband noise words
    alignas(64) int32_t r3[2 * kSteps];        // tube noise words
    alignas(64) float hiss[2 * kSteps];        // hiss and hum added to the channel sum
    alignas(64) float dryWeighted[2 * kSteps]; // loudness-weighted dry signal
    alignas(64) float tanhIn[4 * kSteps];      // drive u for both channels, then u / 2
    alignas(64) float level[kSteps];       // peak power, level envelope, detector level, its log
    alignas(64) float target[kSteps];      // detector target
    alignas(64) double phase[kSteps];      // hum phase
    alignas(64) float h1[kSteps];          // 50 Hz hum
    alignas(64) float h2[kSteps];          // 150 Hz hum
    alignas(64) float side[kSteps];        // widener: side
    alignas(64) float mid[kSteps];         // widener: mid
    alignas(64) float sideF[kSteps];       // filtered side
    alignas(64) float sideEnv[kSteps];     // side envelope
    alignas(64) float midEnv[kSteps];      // mid envelope
    alignas(64) float delayed[kSteps];     // delayed side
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

constexpr int roundUp(int n, int multiple) noexcept {
    return (n + multiple - 1) / multiple * multiple;
}

// std::max and std::min as the plain path uses them: (a < b) ? b : a, (b < a) ? b : a.
template <class V> inline V vmax(V a, V b) noexcept {
    return sel(lessThan(a, b), b, a);
}
template <class V> inline V vmin(V a, V b) noexcept {
    return sel(lessThan(b, a), b, a);
}
template <class V> inline V vclamp(V x, float lo, float hi) noexcept {
    return vmin(vmax(x, V{} + lo), V{} + hi);
}

// The loudness batch of either kernel's scratch: wet over dry power where both were measured
// afresh (the gate open, both above the floor), and its level difference in dB. n8 is a
// multiple of 8.
template <class Math, class S> void loudnessDifferences(S& sc, int n8) noexcept {
    for (int k = 0; k < n8; k += kRegDoubles) {
        const RegD wet = loadv<RegD>(sc.wetPower + k);
        const RegD dry = loadv<RegD>(sc.dryPower + k);
        const RegL open = loadMaskWidened(sc.gate + k);
        const RegL fresh = open & lessThan(RegD{} + 1e-12, wet) & lessThan(RegD{} + 1e-12, dry);
        storeMaskNarrowed(sc.fresh + k, fresh);
        storev(sc.ratio + k, sel(fresh, wet / dry, RegD{} + 1.0));
    }
    Math::powerRatioDbBatch(sc.ratio, sc.db, n8);
}

template <class Math> struct StereoKernel {
    TolvaDSP& e;

    AllpassQuad up, down;
    F4 heldOdd; // lanes 0, 1: second oversampled sample of the previous frame
    F4 dcX1, dcY1, dcR;
    I4 noise; // lanes 0, 1: the generators
    double humPhase;
    float levelEnv, detector, enableSm;
    // Lanes: hiss high-pass left and right, dry shelf left and right; then hiss low-pass and
    // dry high-pass in the same lanes.
    SectionLanes<D4, 4> hissDryA, hissDryB;
    SectionLanes<D2, 2> midEq;
    SectionLanes<D4, 4> bands; // bass left and right, high left and right
    SectionLanes<D2, 2> subsonic1, subsonic2, topCut;
    SectionLanes<double, 1> sideHighPass, sideLowPass;
    float sideEnv, midEnv;
    int32_t sideWrite;
    SectionLanes<D2, 2> airShelf, wetShelf, wetHighPass;
    float dryLevel, loudnessDelta, gainState;
    double wetPower, dryPower;

    explicit StereoKernel(TolvaDSP& engine) noexcept
        : e(engine), up(loadQuad(e.resampling.oversampler, true)),
          down(loadQuad(e.resampling.oversampler, false)),
          heldOdd(F4{e.resampling.oversampler[0].heldOdd, e.resampling.oversampler[1].heldOdd, 0.0f,
                     0.0f}),
          dcX1(F4{e.resampling.dcBlock[0].x1, e.resampling.dcBlock[1].x1, 0.0f, 0.0f}),
          dcY1(F4{e.resampling.dcBlock[0].y1, e.resampling.dcBlock[1].y1, 0.0f, 0.0f}),
          dcR(F4{e.resampling.dcBlock[0].r, e.resampling.dcBlock[1].r, 0.0f, 0.0f}),
          noise(I4{static_cast<int32_t>(e.hissHum.noiseState[0]),
                   static_cast<int32_t>(e.hissHum.noiseState[1]), 0, 0}),
          humPhase(e.hissHum.humPhase), levelEnv(e.level.levelEnv), detector(e.level.detector),
          enableSm(e.channelEnd.enableSm.value),
          hissDryA({&e.hissHum.noiseHighPass[0], &e.hissHum.noiseHighPass[1],
                    &e.loudness.dryWeighting[0].shelf, &e.loudness.dryWeighting[1].shelf}),
          hissDryB({&e.hissHum.noiseLowPass[0], &e.hissHum.noiseLowPass[1],
                    &e.loudness.dryWeighting[0].highPass, &e.loudness.dryWeighting[1].highPass}),
          midEq({&e.mid.midEq[0], &e.mid.midEq[1]}),
          bands({&e.bassBand.bassFilter[0], &e.bassBand.bassFilter[1], &e.highBand.highFilter[0],
                 &e.highBand.highFilter[1]}),
          subsonic1({&e.channelEnd.subsonic1[0], &e.channelEnd.subsonic1[1]}),
          subsonic2({&e.channelEnd.subsonic2[0], &e.channelEnd.subsonic2[1]}),
          topCut({&e.channelEnd.topCut[0], &e.channelEnd.topCut[1]}),
          sideHighPass({&e.widener.sideHighPass}), sideLowPass({&e.widener.sideLowPass}),
          sideEnv(e.widener.sideEnv), midEnv(e.widener.midEnv), sideWrite(e.widener.sideWrite),
          airShelf({&e.tube.airShelf[0], &e.tube.airShelf[1]}),
          wetShelf({&e.loudness.wetWeighting[0].shelf, &e.loudness.wetWeighting[1].shelf}),
          wetHighPass({&e.loudness.wetWeighting[0].highPass, &e.loudness.wetWeighting[1].highPass}),
          dryLevel(e.loudness.dryLevel), loudnessDelta(e.loudness.loudnessDelta),
          gainState(e.loudness.gainState), wetPower(e.loudness.wetPower),
          dryPower(e.loudness.dryPower) {}

    void store() noexcept {
        ResamplerStage& rs = e.resampling;
        storeQuad(up, rs.oversampler, true);
        storeQuad(down, rs.oversampler, false);
        for (int c = 0; c < 2; ++c) {
            rs.oversampler[c].heldOdd = heldOdd[c];
            rs.dcBlock[c].x1 = dcX1[c];
            rs.dcBlock[c].y1 = dcY1[c];
            e.hissHum.noiseState[c] = static_cast<uint32_t>(noise[c]);
        }
        e.hissHum.humPhase = humPhase;
        e.level.levelEnv = levelEnv;
        e.level.detector = detector;
        e.channelEnd.enableSm.value = enableSm;
        for (const auto* s : {&hissDryA, &hissDryB, &bands})
            s->store();
        for (const auto* s :
             {&midEq, &subsonic1, &subsonic2, &topCut, &airShelf, &wetShelf, &wetHighPass})
            s->store();
        sideHighPass.store();
        sideLowPass.store();
        e.widener.sideEnv = sideEnv;
        e.widener.midEnv = midEnv;
        e.widener.sideWrite = sideWrite;
        LoudnessStage& ld = e.loudness;
        ld.dryLevel = dryLevel;
        ld.loudnessDelta = loudnessDelta;
        ld.gainState = gainState;
        ld.wetPower = wetPower;
        ld.dryPower = dryPower;
    }

    // Up-sampling: chains A and B of both channels in the four lanes of one register.
    void upPass(Scratch& sc, const float* inL, const float* inR, int n) noexcept {
        AllpassQuad q = up;
        for (int i = 0; i < n; ++i) {
            const F4 ups = q.run(F4{inL[i], inL[i], inR[i], inR[i]});
            // First oversampled samples (chains A) of both channels, then the second ones.
            storev(sc.x + 4 * i, __builtin_shufflevector(ups, ups, 0, 2, 1, 3));
        }
        up = q;
    }

    // The recurrences that depend on the dry input only: the level envelope, the noise
    // generators and the hum phase, the hiss filters and the dry loudness weighting.
    template <bool kAnalog> void dryPass(Scratch& sc, int steps) noexcept {
        // Peak power of the channels per step, all steps at once: max(0, x0^2, x1^2).
        const int n16 = roundUp(steps, 16);
        for (int k = 0; k < n16; k += kRegFloats) {
            const RegF v0 = loadv<RegF>(sc.x + 2 * k);
            const RegF v1 = loadv<RegF>(sc.x + 2 * k + kRegFloats);
            const RegF sq0 = v0 * v0;
            const RegF sq1 = v1 * v1;
            const RegF l = evenLanes(sq0, sq1);
            const RegF r = oddLanes(sq0, sq1);
            RegF pk = RegF{};
            pk = sel(lessThan(pk, l), l, pk);
            pk = sel(lessThan(pk, r), r, pk);
            storev(sc.level + k, pk);
        }
        const float envCoeff = e.level.envCoeff;
        const double humStep = e.hissHum.humStep;
        Sections<D4> a = hissDryA.s;
        Sections<D4> b = hissDryB.s;
        // Without the layer the hiss lanes run on zeros; their state is put back afterwards.
        const Sections<D4> heldHiss = a;
        const Sections<D4> heldHissB = b;
        I4 ns = noise;
        double hp = humPhase;
        float env = levelEnv;
        for (int k = 0; k < steps; ++k) {
            env = env + envCoeff * (sc.level[k] - env);
            sc.level[k] = env;
            const F4 xv = load2(sc.x + 2 * k);
            F4 ra = F4{};
            if constexpr (kAnalog) {
                // Per step and channel: hiss, broadband and tube noise, in that order.
                const I4 r1 = xorshift(ns);
                const I4 r2 = xorshift(r1);
                ns = xorshift(r2);
                ra = noise4(r1);
                store2(sc.ra + 2 * k, ra);
                store2(reinterpret_cast<float*>(sc.rb + 2 * k), reinterpret_cast<F4>(r2));
                store2(reinterpret_cast<float*>(sc.r3 + 2 * k), reinterpret_cast<F4>(ns));
                hp += humStep;
                hp = hp > kTwoPi ? hp - kTwoPi : hp;
                sc.phase[k] = hp;
            }
            const F4 hb = narrow4(b.step(widen4(narrow4(a.step(widen4(lowHalves(ra, xv)))))));
            if constexpr (kAnalog) store2(sc.hiss + 2 * k, hb);
            store2(sc.dryWeighted + 2 * k, upperPair(hb));
        }
        if constexpr (!kAnalog) {
            for (int l = 0; l < 2; ++l) {
                a.s1[l] = heldHiss.s1[l];
                a.s2[l] = heldHiss.s2[l];
                b.s1[l] = heldHissB.s1[l];
                b.s2[l] = heldHissB.s2[l];
            }
        }
        hissDryA.s = a;
        hissDryB.s = b;
        noise = ns;
        humPhase = hp;
        levelEnv = env;
    }

    // Detector targets, hum and the hiss term, a batch at a time.
    template <bool kAnalog>
    void controlBatches(Scratch& sc, int steps, const TolvaTargets& t,
                        const TolvaHeld& h) noexcept {
        const int n8 = roundUp(steps, 16);
        for (int k = 0; k < n8; k += kRegFloats) {
            const RegF env2 = 2.0f * loadv<RegF>(sc.level + k);
            storev(sc.level + k, sel(lessThan(RegF{} + 1e-12f, env2), env2, RegF{} + 1e-12f));
            // Dry weighted power of the step and its square root, the dry level.
            const RegF v0 = loadv<RegF>(sc.dryWeighted + 2 * k);
            const RegF v1 = loadv<RegF>(sc.dryWeighted + 2 * k + kRegFloats);
            const RegF sq0 = v0 * v0;
            const RegF sq1 = v1 * v1;
            const RegF power = evenLanes(sq0, sq1) + oddLanes(sq0, sq1);
            storev(sc.dryPowerNow + k, power);
            storev(sc.dryLevelNow + k, sqrtReg(power));
        }
        Math::log10Batch(sc.level, sc.level, n8);
        for (int k = 0; k < n8; k += kRegFloats) {
            const RegF lg = loadv<RegF>(sc.level + k);
            storev(sc.target + k, vclamp((10.0f * lg + t.detOffset + 6.0f) / 12.0f, 0.0f, 1.0f));
        }
        if constexpr (kAnalog) {
            Math::humBatch(sc.phase, sc.h1, sc.h2, n8);
            const float analog = h.analogAmount;
            for (int k = 0; k < n8; k += kRegFloats) {
                storev(sc.h1 + k, loadv<RegF>(sc.h1 + k) * analog * 3.4e-7f);
                storev(sc.h2 + k, loadv<RegF>(sc.h2 + k) * analog * 6.3e-7f);
            }
            // hiss = analog (2.7e-6 rb + hissLevel (0.03 ra + f) + h2), per channel.
            for (int i = 0; i < 2 * n8; i += kRegFloats) {
                const RegF ra = loadv<RegF>(sc.ra + i);
                const RegF rb = noiseReg(loadv<RegI>(sc.rb + i));
                const RegF f = loadv<RegF>(sc.hiss + i);
                const RegF h2 = loadTwice(sc.h2 + i / 2);
                const RegF inner = (2.7e-6f * rb + h.hissLevel * (0.03f * ra + f)) + h2;
                storev(sc.hiss + i, analog * inner);
            }
        }
    }

    // Mid EQ, bass and high bands, the channel sum, subsonic and top cut, enable crossfade;
    // the detector and the enable glide run beside them.
    template <bool kAnalog>
    void channelPass(Scratch& sc, int steps, const TolvaTargets& t, const TolvaHeld& h) noexcept {
        const float attack = e.level.attackCoeff;
        const float release = e.level.releaseCoeff;
        const float enableCoeff = e.channelEnd.enableCoeff;
        const float enableTarget = t.enable;
        // A glide that sits on its target stays there to the bit.
        const bool gliding =
            __builtin_bit_cast(uint32_t, enableSm) != __builtin_bit_cast(uint32_t, enableTarget);
        const F4 bassW = splat4(h.bassWeight);
        Sections<D2> m2 = midEq.s;
        Sections<D4> bh = bands.s;
        Sections<D2> sub1 = subsonic1.s;
        Sections<D2> sub2 = subsonic2.s;
        Sections<D2> top = topCut.s;
        F4 det = splat4(detector); // lane 0, for a select without a branch
        const F4 attack4 = splat4(attack);
        const F4 release4 = splat4(release);
        float en = enableSm;
        // Software-pipelined: the front half of step k runs beside the back half of step k - 1,
        // so that each iteration's chain is half as long.
        const auto front = [&](int k, F4& d, F4& s, float& enable) {
            const F4 tg = splat4(sc.target[k]);
            det = det + sel(lessThan(det, tg), attack4, release4) * (tg - det);
            if (gliding) en = en + enableCoeff * (enableTarget - en);
            enable = en;
            d = load2(sc.x + 2 * k);
            const F4 m = narrow2(m2.step(widen2(d))) + splat4(kAnalog ? sc.h1[k] : 0.0f);
            const F4 loHi = narrow4(bh.step(widen4(lowHalves(m, m))));
            const F4 hiss = kAnalog ? load2(sc.hiss + 2 * k) : F4{};
            s = ((loHi * bassW + m) + upperPair(loHi) * (splat4(h.highWeight) * det)) + hiss;
        };
        const auto back = [&](int k, F4 d, F4 s, float enable) {
            const F4 z = narrow2(
                top.step(widen2(narrow2(sub2.step(widen2(narrow2(sub1.step(widen2(s)))))))));
            store2(sc.w + 2 * k, d + (z - d) * splat4(enable));
        };
        F4 dPrev, sPrev;
        float enPrev;
        front(0, dPrev, sPrev, enPrev);
        for (int k = 1; k < steps; ++k) {
            F4 d, sv;
            float enable;
            front(k, d, sv, enable);
            back(k - 1, dPrev, sPrev, enPrev);
            dPrev = d;
            sPrev = sv;
            enPrev = enable;
        }
        back(steps - 1, dPrev, sPrev, enPrev);
        midEq.s = m2;
        bands.s = bh;
        subsonic1.s = sub1;
        subsonic2.s = sub2;
        topCut.s = top;
        detector = det[0];
        enableSm = en;
    }

    // Mid/side widening with the modulated side delay.
    void widenPass(Scratch& sc, int steps, const TolvaHeld& h) noexcept {
        WidenerStage& wd = e.widener;
        float* line = wd.sideDelay.data();
        const int32_t len = static_cast<int32_t>(wd.sideDelay.size());
        const int n16 = roundUp(steps, 16);
        for (int k = 0; k < n16; k += kRegFloats) {
            const RegF v0 = loadv<RegF>(sc.w + 2 * k);
            const RegF v1 = loadv<RegF>(sc.w + 2 * k + kRegFloats);
            const RegF l = evenLanes(v0, v1);
            const RegF r = oddLanes(v0, v1);
            storev(sc.side + k, (l - r) * 0.5f);
            storev(sc.mid + k, (l + r) * 0.5f);
        }
        // The side filters and the two envelopes: the widener's recurrences.
        // The dry level follower, the loudness gate and the dry power run beside them: they
        // need only the dry pass and fill this loop's spare issue slots.
        Sections<double> hp = sideHighPass.s;
        Sections<double> lp = sideLowPass.s;
        const float envK = wd.sideEnvCoeff;
        float se = sideEnv;
        float me = midEnv;
        const F4 release = splat4(e.loudness.levelRelease);
        const D2 lc = D2{} + static_cast<double>(e.loudness.loudCoeff);
        F4 follower = splat4(dryLevel); // lane 0, for selects without branches
        D2 dp = D2{} + dryPower;
        for (int k = 0; k < steps; ++k) {
            const float S = sc.side[k];
            const float sf =
                static_cast<float>(lp.step(static_cast<float>(hp.step(static_cast<double>(S)))));
            se += envK * (__builtin_fabsf(sf) - se);
            me += envK * (__builtin_fabsf(sc.mid[k]) - me);
            sc.sideF[k] = sf;
            sc.sideEnv[k] = se;
            sc.midEnv[k] = me;

            const F4 L = splat4(sc.dryLevelNow[k]);
            follower = sel(lessThan(follower, L), L, L + (follower - L) * release);
            const I4 open = lessThan(splat4(0.00316f), follower);
            const D2 Pd = D2{} + static_cast<double>(sc.dryPowerNow[k]);
            dp = sel(L2{} + open[0], dp + lc * (Pd - dp), dp);
            sc.gate[k] = open[0];
            sc.dryPower[k] = dp[0];
        }
        sideHighPass.s = hp;
        sideLowPass.s = lp;
        sideEnv = se;
        midEnv = me;
        dryLevel = follower[0];
        dryPower = dp[0];

        // Delays and read positions of all steps at once. While every delay keeps its reads
        // out of the positions this sub-block writes later, all writes can go first.
        const float osRate = e.osRate;
        const float nLen = static_cast<float>(len);
        alignas(64) float delay[kSteps];
        alignas(64) int32_t at0[kSteps];
        alignas(64) int32_t at1[kSteps];
        alignas(64) float frac[kSteps];
        const RegI laneIndex = laneNumbers();
        const float lastSafe = static_cast<float>(len - steps - 1);
        RegI inside = ~RegI{}; // every step's delay keeps its reads safe
        for (int k = 0; k < n16; k += kRegFloats) {
            const RegF sEnv = loadv<RegF>(sc.sideEnv + k);
            const RegF mEnv = loadv<RegF>(sc.midEnv + k);
            const RegF ratio = vclamp(sEnv / (0.3f * mEnv + sEnv + 1e-6f), 0.0f, 1.0f);
            const RegF dl = (0.004f * ratio + 0.009f) * osRate;
            storev(delay + k, dl);
            const RegI ahead = laneIndex + (sideWrite + k);
            const RegI wi = sel(greaterThan(ahead, RegI{} + (len - 1)), ahead - len, ahead);
            RegF pos = __builtin_convertvector(wi, RegF) - dl;
            pos = sel(lessThan(pos, RegF{}), pos + nLen, pos);
            pos = sel(lessEqual(RegF{}, pos) & lessEqual(pos, RegF{} + nLen), pos, RegF{});
            RegI i0 = __builtin_convertvector(pos, RegI);
            storev(frac + k, pos - __builtin_convertvector(i0, RegF));
            i0 = sel(greaterThan(i0, RegI{} + (len - 1)), i0 - len, i0);
            const RegI i1 = sel(greaterThan(i0 + 1, RegI{} + (len - 1)), i0 + 1 - len, i0 + 1);
            storev(at0 + k, i0);
            storev(at1 + k, i1);
            const RegI past = greaterThan(laneIndex + k, RegI{} + (steps - 1)); // not a step
            inside &= (lessEqual(RegF{} + 1.0f, dl) & lessEqual(dl, RegF{} + lastSafe)) | past;
        }
        int32_t at = sideWrite;
        if (allSet(inside)) {
            const int first = steps < len - at ? steps : len - at; // before the wrap
            __builtin_memcpy(line + at, sc.sideF, sizeof(float) * static_cast<size_t>(first));
            __builtin_memcpy(line, sc.sideF + first,
                             sizeof(float) * static_cast<size_t>(steps - first));
            at = first < steps ? steps - first : (at + steps == len ? 0 : at + steps);
            for (int k = 0; k < n16; k += kRegFloats) {
                const RegF a = gatherReg(line, loadv<RegI>(at0 + k));
                const RegF b = gatherReg(line, loadv<RegI>(at1 + k));
                storev(sc.delayed + k, a + (b - a) * loadv<RegF>(frac + k));
            }
        } else {
            for (int k = 0; k < steps; ++k) {
                line[at] = sc.sideF[k];
                sc.delayed[k] = readSideDelay(line, len, at, delay[k]);
                at = at + 1 >= len ? 0 : at + 1;
            }
        }
        sideWrite = at;

        for (int k = 0; k < n16; k += kRegFloats) {
            const RegF S = loadv<RegF>(sc.side + k);
            const RegF M = loadv<RegF>(sc.mid + k);
            const RegF extra = (0.95f * S + 0.45f * loadv<RegF>(sc.delayed + k)) * h.sideGain;
            const RegF l = (M + S) + extra;
            const RegF r = (M - S) - extra;
            storev(sc.w + 2 * k, interleaveLow(l, r));
            storev(sc.w + 2 * k + kRegFloats, interleaveHigh(l, r));
        }
    }

    // Saturator (the tanh of all steps in one batch), air shelf, dry/wet mix, and the wet
    // loudness weighting with the wet power.
    template <bool kAnalog> void tubePass(Scratch& sc, int steps, const TolvaHeld& h) noexcept {
        const int n2 = 2 * roundUp(steps, 8);
        float* driven = sc.tanhIn;
        float* halved = sc.tanhIn + n2;
        for (int i = 0; i < n2; i += kRegFloats) {
            RegF u = loadv<RegF>(sc.w + i);
            if constexpr (kAnalog)
                u = u + noiseReg(loadv<RegI>(sc.r3 + i)) * h.analogAmount * 0.927f * 7.2e-6f;
            storev(driven + i, h.drive * u);
            storev(halved + i, 0.5f * u);
        }
        Math::tanhBatch(sc.tanhIn, 2 * n2);
        for (int i = 0; i < n2; i += kRegFloats) {
            const RegF ev = 2.0f * loadv<RegF>(halved + i);
            storev(sc.w + i, loadv<RegF>(driven + i) * h.invDrive + h.evenGain * (ev * ev));
        }

        const F4 trim = splat4(h.tubeTrim);
        const F4 mix = splat4(h.mix);
        const double lc = e.loudness.loudCoeff;
        Sections<D2> air = airShelf.s;
        Sections<D2> shelf = wetShelf.s;
        Sections<D2> hpass = wetHighPass.s;
        D2 wp = D2{wetPower, wetPower}; // lane 0, for a select without a branch
        const D2 lc2 = D2{lc, lc};
        // Software-pipelined like the channel stage: the wet weighting of step k - 1 runs beside
        // the air shelf and mix of step k.
        const auto front = [&](int k) {
            const F4 tube = narrow2(air.step(widen2(load2(sc.w + 2 * k)))) * trim;
            const F4 d = load2(sc.x + 2 * k);
            const F4 wv = d + (tube - d) * mix;
            store2(sc.w + 2 * k, wv);
            return wv;
        };
        const auto back = [&](int k, F4 wv) {
            const F4 kw = narrow2(hpass.step(widen2(narrow2(shelf.step(widen2(wv))))));
            const float Pw = kw[0] * kw[0] + kw[1] * kw[1];
            const L2 open = L2{} + sc.gate[k];
            wp = sel(open, wp + lc2 * (D2{} + static_cast<double>(Pw) - wp), wp);
            sc.wetPower[k] = wp[0];
        };
        F4 previous = front(0);
        for (int k = 1; k < steps; ++k) {
            const F4 wv = front(k);
            back(k - 1, previous);
            previous = wv;
        }
        back(steps - 1, previous);
        airShelf.s = air;
        wetShelf.s = shelf;
        wetHighPass.s = hpass;
        wetPower = wp[0];
    }

    // Loudness difference, the compensation gain and its powers of ten, applied.
    void gainPass(Scratch& sc, int steps, const TolvaTargets& t, const TolvaHeld& h) noexcept {
        const int n8 = roundUp(steps, 8);
        loudnessDifferences<Math>(sc, n8);
        const float gainCoeff = e.loudness.gainCoeff;
        float delta = loudnessDelta;
        float gs = gainState;
        for (int k = 0; k < steps; ++k) {
            delta = sc.fresh[k] ? sc.db[k] : delta;
            if (t.autoGain) {
                // clamp(-delta, -40, 40) with the plain path's max, then min.
                const float lo = -delta < -40.0f ? -40.0f : -delta;
                const float tg = 40.0f < lo ? 40.0f : lo;
                gs = tg + (gs - tg) * gainCoeff;
                sc.exponent[k] = 0.05f * gs;
            } else {
                gs = gs * gainCoeff;
                sc.exponent[k] = 0.05f * (gs + h.trimDb);
            }
        }
        loudnessDelta = delta;
        gainState = gs;
        Math::pow10Batch(sc.exponent, sc.gain, n8);
        for (int k = 0; k < n8; k += kRegFloats / 2)
            storev(sc.w + 2 * k, loadv<RegF>(sc.w + 2 * k) * loadTwice(sc.gain + k));
    }

    // Down-sampling: chain A on the first samples, chain B on the held second samples; then
    // the DC blocker.
    void downPass(const Scratch& sc, float* outL, float* outR, int n) noexcept {
        AllpassQuad q = down;
        F4 held = heldOdd;
        F4 x1 = dcX1;
        F4 y1 = dcY1;
        const F4 r = dcR;
        for (int i = 0; i < n; ++i) {
            const F4 first = load2(sc.w + 4 * i);
            const F4 dn = q.run(__builtin_shufflevector(first, held, 0, 4, 1, 5));
            held = load2(sc.w + 4 * i + 2);
            const F4 a = __builtin_shufflevector(dn, dn, 0, 2, 0, 2);
            const F4 b = __builtin_shufflevector(dn, dn, 1, 3, 1, 3);
            const F4 y = (a + b) * splat4(0.5f);
            const F4 v = r * y1 + (y - x1);
            x1 = y;
            y1 = v;
            outL[i] = v[0];
            outR[i] = v[1];
        }
        down = q;
        heldOdd = held;
        dcX1 = x1;
        dcY1 = y1;
    }

    template <bool kAnalog>
    void subBlock(Scratch& sc, const float* inL, const float* inR, float* outL, float* outR, int n,
                  const TolvaTargets& t, const TolvaHeld& h) noexcept {
        const int steps = 2 * n;
        upPass(sc, inL, inR, n);
        dryPass<kAnalog>(sc, steps);
        controlBatches<kAnalog>(sc, steps, t, h);
        channelPass<kAnalog>(sc, steps, t, h);
        widenPass(sc, steps, h);
        tubePass<kAnalog>(sc, steps, h);
        gainPass(sc, steps, t, h);
        downPass(sc, outL, outR, n);
    }
};

template <class Math> void runStereo(const EngineKernelCall& call) noexcept {
    StereoKernel<Math> k(*call.engine);
    // 11 KB: zeroed only where a short sub-block leaves values unwritten that batches read.
    Scratch sc;
    if (call.frames % kFrames != 0) __builtin_memset(&sc, 0, sizeof sc);
    for (int f0 = 0, b = 0; f0 < call.frames; f0 += kFrames, ++b) {
        const int n = call.frames - f0 < kFrames ? call.frames - f0 : kFrames;
        const TolvaHeld& h = call.held[b];
        const float* inL = call.in[0] + f0;
        const float* inR = call.in[1] + f0;
        float* outL = call.out[0] + f0;
        float* outR = call.out[1] + f0;
        if (h.analogOn)
            k.template subBlock<true>(sc, inL, inR, outL, outR, n, *call.targets, h);
        else
            k.template subBlock<false>(sc, inL, inR, outL, outR, n, *call.targets, h);
    }
    k.store();
}

void runStereoKernel(const EngineKernelCall& call) noexcept {
    if (call.math == EngineMath::fast)
        runStereo<WideFastMath>(call);
    else
        runStereo<LibraryMath>(call);
}

constexpr FastBatches wideFastBatches() noexcept {
    return {WideFastMath::log10Batch, WideFastMath::powerRatioDbBatch, WideFastMath::pow10Batch,
            WideFastMath::humBatch, WideFastMath::tanhBatch};
}

} // namespace
} // namespace zk

#undef ZK_LANES_REGION
ZK_LANES_END
