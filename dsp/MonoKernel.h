// The one-channel audio path in vector lanes, compiled once per instruction set beside the
// two-channel kernel (included after StereoKernel.h, whose lane types and helpers it uses).
//
// One channel leaves the two-channel kernel's lanes half empty and its passes, each bound by
// its own chain of sections, no shorter. So the passes of consecutive control sub-blocks run
// side by side, and the lanes hold the channel's sections instead of two channels. Between
// the batches (logarithms, tanh, powers) one loop runs the dry pass of sub-block b, the
// channel pass of b - 1, the tube pass of b - 2 and the gain recurrence of b - 3; its
// sections are skewed by their depth in a step's chain (MonoSections), so that every section
// of a loop turn is independent of the others and they step together in three registers.
// The turns in the middle of a round, where the passes that step and all their lanes step,
// run without range tests or selects. Up-sampling and down-sampling share the resampler's
// lanes, the chains' last three sections three frames behind their first three. Each pass
// keeps its own state and takes its steps in order, so every value still comes from the plain
// path's IEEE operations in the plain path's order: with the library functions the output
// equals the plain path bit for bit, in every lane width.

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
    alignas(64) float fade[kSteps];     // enable crossfade
};

// Both directions of one channel side by side: up-sampling chains A and B in lanes 0 and 1,
// down-sampling chains A and B in lanes 2 and 3. Each chain is a recurrence that waits on its
// own last output, so two of them in one register cost what one costs.
inline AllpassQuad loadResampler(const HalfBandOversampler& os) noexcept {
    const AllpassChain* chains[4] = {&os.upA, &os.upB, &os.downA, &os.downB};
    AllpassQuad q; // whole registers, as loadQuad puts them together
    for (int k = 0; k < 6; ++k) {
        q.c[k] = F4{kHalfBandChainA[k], kHalfBandChainB[k], kHalfBandChainA[k], kHalfBandChainB[k]};
        q.y[k] = F4{(*chains[0])[k].yMem, (*chains[1])[k].yMem, (*chains[2])[k].yMem,
                    (*chains[3])[k].yMem};
    }
    q.in0 =
        F4{(*chains[0])[0].xMem, (*chains[1])[0].xMem, (*chains[2])[0].xMem, (*chains[3])[0].xMem};
    return q;
}

inline void storeResampler(const AllpassQuad& q, HalfBandOversampler& os) noexcept {
    AllpassChain* chains[4] = {&os.upA, &os.upB, &os.downA, &os.downB};
    for (int l = 0; l < 4; ++l) {
        (*chains[l])[0].xMem = q.in0[l];
        for (int k = 0; k < 6; ++k) {
            (*chains[l])[k].yMem = q.y[k][l];
            if (k > 0) (*chains[l])[k].xMem = q.y[k - 1][l];
        }
    }
}

// The lanes of `stepped` where `keep` is set (-1) take their state from `before` again: they
// did not take the step.
inline void keepLanes(AllpassQuad& stepped, const AllpassQuad& before, I4 keep) noexcept {
    stepped.in0 = sel(keep, before.in0, stepped.in0);
    for (int k = 0; k < 6; ++k)
        stepped.y[k] = sel(keep, before.y[k], stepped.y[k]);
}

// The channel's sections, four to a register. A step's chain is five sections deep (mid EQ,
// the bands, the two subsonic filters, the top cut); each loop turn runs every section once, a
// section of depth d on the step d - 1 turns behind the newest, so that all sections of a turn
// are independent and a turn's chain is one section long.
struct MonoSections {
    // Registers of four by depth, the wet shelf alone, in every lane width: no register takes
    // input from one that it feeds, so no turn waits on a chain through two registers (eight
    // lanes would have to mix depths, and some processors split them into two operations).
    SectionLanes<D4, 4> depth1;   // hiss high-pass, dry shelf, mid EQ, air shelf
    SectionLanes<D4, 4> depth2;   // hiss low-pass, dry high-pass, bass band, high band
    SectionLanes<double, 1> wet2; // wet shelf (depth 2)
    // First subsonic filter and wet high-pass (depth 3), second subsonic filter (4), top cut (5).
    SectionLanes<D4, 4> deeper;

    explicit MonoSections(TolvaDSP& e) noexcept
        : depth1({&e.hissHum.noiseHighPass[0], &e.loudness.dryWeighting[0].shelf, &e.mid.midEq[0],
                  &e.tube.airShelf[0]}),
          depth2({&e.hissHum.noiseLowPass[0], &e.loudness.dryWeighting[0].highPass,
                  &e.bassBand.bassFilter[0], &e.highBand.highFilter[0]}),
          wet2({&e.loudness.wetWeighting[0].shelf}),
          deeper({&e.channelEnd.subsonic1[0], &e.loudness.wetWeighting[0].highPass,
                  &e.channelEnd.subsonic2[0], &e.channelEnd.topCut[0]}) {}

    void store() const noexcept {
        depth1.store();
        depth2.store();
        wet2.store();
        deeper.store();
    }
};

// Turns of a round on which some lane of a register steps, and those on which every lane does.
struct TurnSpan {
    int anyFrom, anyTo;
    int allFrom, allTo;
};

// A steady turn of a round: the passes that step are known, and every lane of theirs steps; a
// register with none of their lanes is left alone.
template <unsigned kPasses> struct SteadyTurn {
    static constexpr bool steady = true;
    static constexpr bool dry = (kPasses & 1) != 0;
    static constexpr bool channel = (kPasses & 2) != 0;
    static constexpr bool tube = (kPasses & 4) != 0;
    static constexpr bool gain = (kPasses & 8) != 0;
};
// A turn at either end of a round, where each lane tests its own range.
struct EdgeTurn {
    static constexpr bool steady = false, dry = false, channel = false, tube = false, gain = false;
};

// xorshift32 (13, 17, 5) on one word. In general registers: the generator's operations then
// leave the vector units, which the passes keep busy, to the integer units.
inline uint32_t xorshiftWord(uint32_t x) noexcept {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

template <class Math> struct MonoKernel {
    TolvaDSP& e;
    AllpassQuad resampler; // up-sampling chains A, B; down-sampling chains A, B
    float heldOdd, dcX1, dcY1, dcR;
    uint32_t noise; // the generator
    double humPhase;
    float levelEnv, detector, enableSm;
    MonoSections sections;
    float dryLevel, loudnessDelta, gainState;
    double wetPower, dryPower;

    explicit MonoKernel(TolvaDSP& engine) noexcept
        : e(engine), resampler(loadResampler(e.resampling.oversampler[0])),
          heldOdd(e.resampling.oversampler[0].heldOdd), dcX1(e.resampling.dcBlock[0].x1),
          dcY1(e.resampling.dcBlock[0].y1), dcR(e.resampling.dcBlock[0].r),
          noise(e.hissHum.noiseState[0]), humPhase(e.hissHum.humPhase), levelEnv(e.level.levelEnv),
          detector(e.level.detector), enableSm(e.channelEnd.enableSm.value), sections(e),
          dryLevel(e.loudness.dryLevel), loudnessDelta(e.loudness.loudnessDelta),
          gainState(e.loudness.gainState), wetPower(e.loudness.wetPower),
          dryPower(e.loudness.dryPower) {}

    void store() noexcept {
        HalfBandOversampler& os = e.resampling.oversampler[0];
        storeResampler(resampler, os);
        os.heldOdd = heldOdd;
        e.resampling.dcBlock[0].x1 = dcX1;
        e.resampling.dcBlock[0].y1 = dcY1;
        e.hissHum.noiseState[0] = noise;
        e.hissHum.humPhase = humPhase;
        e.level.levelEnv = levelEnv;
        e.level.detector = detector;
        e.channelEnd.enableSm.value = enableSm;
        sections.store();
        LoudnessStage& ld = e.loudness;
        ld.dryLevel = dryLevel;
        ld.loudnessDelta = loudnessDelta;
        ld.gainState = gainState;
        ld.wetPower = wetPower;
        ld.dryPower = dryPower;
    }

    // The peak power of every up-sampled step: before the dry pass. max(0, x^2), as the plain
    // path's std::max from 0.
    static void peakPowers(MonoScratch& sc, int n) noexcept {
        for (int k = 0; k < roundUp(2 * n, 16); k += kRegFloats) {
            const RegF v = loadv<RegF>(sc.x + k);
            const RegF sq = v * v;
            storev(sc.level + k, sel(lessThan(RegF{}, sq), sq, RegF{}));
        }
    }

    // Detector targets, the dry power and level, hum and the hiss term: after the dry pass.
    static void controlBatches(MonoScratch& sc, int steps, const TolvaTargets& t,
                               const TolvaHeld& h) noexcept {
        const int n16 = roundUp(steps, 16);
        for (int k = 0; k < n16; k += kRegFloats) {
            const RegF env2 = 2.0f * loadv<RegF>(sc.level + k);
            storev(sc.level + k, sel(lessThan(RegF{} + 1e-12f, env2), env2, RegF{} + 1e-12f));
            const RegF v = loadv<RegF>(sc.dryWeighted + k);
            const RegF power = v * v;
            storev(sc.dryPowerNow + k, power);
            storev(sc.dryLevelNow + k, sqrtReg(power));
        }
        Math::log10Batch(sc.level, sc.level, n16);
        for (int k = 0; k < n16; k += kRegFloats) {
            const RegF lg = loadv<RegF>(sc.level + k);
            storev(sc.target + k, vclamp((10.0f * lg + t.detOffset + 6.0f) / 12.0f, 0.0f, 1.0f));
        }
        if (h.analogOn) {
            Math::humBatch(sc.phase, sc.h1, sc.h2, n16);
            const float analog = h.analogAmount;
            for (int k = 0; k < n16; k += kRegFloats) {
                storev(sc.h1 + k, loadv<RegF>(sc.h1 + k) * analog * 3.4e-7f);
                const RegF h2 = loadv<RegF>(sc.h2 + k) * analog * 6.3e-7f;
                const RegF ra = loadv<RegF>(sc.ra + k);
                const RegF rb = noiseReg(loadv<RegI>(sc.rb + k));
                const RegF f = loadv<RegF>(sc.hiss + k);
                const RegF inner = (2.7e-6f * rb + h.hissLevel * (0.03f * ra + f)) + h2;
                storev(sc.hiss + k, analog * inner);
            }
        }
    }

    // The enable crossfade of every step, from the top cut's output in `w`: after the channel
    // pass.
    static void crossfade(MonoScratch& sc, int steps) noexcept {
        for (int k = 0; k < roundUp(steps, 16); k += kRegFloats) {
            const RegF d = loadv<RegF>(sc.x + k);
            const RegF z = loadv<RegF>(sc.w + k);
            storev(sc.w + k, d + (z - d) * loadv<RegF>(sc.fade + k));
        }
    }

    // The saturator's tanh of every step in one batch: after the channel pass.
    static void saturate(MonoScratch& sc, int steps, const TolvaHeld& h) noexcept {
        const int n = roundUp(steps, 16);
        float* driven = sc.tanhIn;
        float* halved = sc.tanhIn + n;
        for (int k = 0; k < n; k += kRegFloats) {
            RegF u = loadv<RegF>(sc.w + k);
            if (h.analogOn)
                u = u + noiseReg(loadv<RegI>(sc.r3 + k)) * h.analogAmount * 0.927f * 7.2e-6f;
            storev(driven + k, h.drive * u);
            storev(halved + k, 0.5f * u);
        }
        Math::tanhBatch(sc.tanhIn, 2 * n);
        for (int k = 0; k < n; k += kRegFloats) {
            const RegF ev = 2.0f * loadv<RegF>(halved + k);
            storev(sc.w + k, loadv<RegF>(driven + k) * h.invDrive + h.evenGain * (ev * ev));
        }
    }

    // Wet over dry power and its level difference: after the tube pass.
    static void loudnessBatches(MonoScratch& sc, int steps) noexcept {
        loudnessDifferences<Math>(sc, roundUp(steps, 8));
    }

    // The gain's powers of ten, applied: after the gain pass.
    static void applyGain(MonoScratch& sc, int n) noexcept {
        const int n16 = roundUp(2 * n, 16);
        Math::pow10Batch(sc.exponent, sc.gain, n16);
        for (int k = 0; k < n16; k += kRegFloats)
            storev(sc.w + k, loadv<RegF>(sc.w + k) * loadv<RegF>(sc.gain + k));
    }

    // Down-sampling of one sub-block (chain A on the first sample, chain B on the held second
    // sample) and the DC blocker, beside the up-sampling of a later one into `upTo`.
    //
    // Eight lanes: the first three sections of the four chains in lanes 0-3, their last three
    // in lanes 4-7, three frames behind (section 3 takes what section 2 gave three iterations
    // before). An iteration thus runs every section once in three registers, and waits on a
    // chain of three sections, not six. The lanes of a direction without frames step on zeros
    // and take their state back at the end.
    void resample(MonoScratch& down, int nDown, float* out, MonoScratch& upTo, int nUp,
                  const float* in) noexcept {
        const bool ups = nUp > 0, downs = nDown > 0;
        if (!ups && !downs) return; // a round of a short call without either direction
        if (ups && downs && nUp != nDown) {
            resampleInOrder(down, nDown, out, upTo, nUp, in);
            return;
        }
        const int frames = std::max(nUp, nDown);
        const auto join = [](F4 lo, F4 hi) {
            return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
        };
        AllpassQuad& q = resampler;
        F8 c[3], y[3], startY[3];
        for (int m = 0; m < 3; ++m) {
            c[m] = join(q.c[m], q.c[m + 3]);
            y[m] = startY[m] = join(q.y[m], q.y[m + 3]);
        }
        // Previous inputs of sections 0 and 3; in step, section 3's is section 2's output.
        const F8 startIn0 = join(q.in0, q.y[2]);
        F8 in0 = startIn0;
        F4 delayed[3] = {}; // section 2's outputs of the last three frames, oldest first
        float held = heldOdd, x1 = dcX1, y1 = dcY1;
        const I8 lower = I8{-1, -1, -1, -1, 0, 0, 0, 0};

        // On a full iteration both halves take a frame; otherwise only the lower half does (the
        // first frames entering) or only the upper half (the last ones leaving).
        const auto iteration = [&](int i, bool full) __attribute__((always_inline)) {
            F4 first = F4{};
            if (i < frames) {
                const float up = ups ? in[i] : 0.0f;
                first = F4{up, up, downs ? down.w[2 * i] : 0.0f, held};
                if (downs) held = down.w[2 * i + 1];
            }
            F8 x = join(first, delayed[0]);
            const I8 steps = (i < frames ? lower : I8{}) | (i >= 3 ? ~lower : I8{});
            F8 prev = in0;
            in0 = full ? x : sel(steps, x, in0);
            for (int m = 0; m < 3; ++m) {
                const F8 o = (x - y[m]) * c[m] + prev;
                prev = y[m];
                y[m] = full ? o : sel(steps, o, y[m]);
                x = o;
            }
            delayed[0] = delayed[1];
            delayed[1] = delayed[2];
            delayed[2] = lowHalf(x);
            const int f = i - 3; // the frame that left the chains
            if (f < 0) return;
            const F4 r = highHalf(x);
            if (ups) store2(upTo.x + 2 * f, r);
            if (downs) {
                const float yd = (r[2] + r[3]) * 0.5f;
                const float v = dcR * y1 + (yd - x1);
                x1 = yd;
                y1 = v;
                out[f] = v;
            }
        };
        int i = 0;
        for (; i < 3; ++i)
            iteration(i, false);
        for (; i < frames; ++i)
            iteration(i, true);
        for (; i < frames + 3; ++i)
            iteration(i, false);

        const I8 upLanes = I8{-1, -1, 0, 0, -1, -1, 0, 0};
        const I8 idle = (ups ? I8{} : upLanes) | (downs ? I8{} : ~upLanes);
        for (int m = 0; m < 3; ++m) {
            y[m] = sel(idle, startY[m], y[m]);
            q.y[m] = lowHalf(y[m]);
            q.y[m + 3] = highHalf(y[m]);
        }
        q.in0 = lowHalf(sel(idle, startIn0, in0));
        heldOdd = held;
        dcX1 = x1;
        dcY1 = y1;
    }

    // The same frame by frame, each through the whole chain, where the directions have
    // different numbers of frames. Frames that only one direction has step only its lanes.
    void resampleInOrder(MonoScratch& down, int nDown, float* out, MonoScratch& upTo, int nUp,
                         const float* in) noexcept {
        AllpassQuad q = resampler;
        float held = heldOdd, x1 = dcX1, y1 = dcY1;
        const auto frame = [&](float up, float dn) { return q.run(F4{up, up, dn, held}); };
        const int both = nDown < nUp ? nDown : nUp;
        const auto downStep = [&](int i, F4 r) {
            held = down.w[2 * i + 1];
            const float y = (r[2] + r[3]) * 0.5f;
            const float v = dcR * y1 + (y - x1);
            x1 = y;
            y1 = v;
            out[i] = v;
        };
        for (int i = 0; i < both; ++i) {
            const F4 r = frame(in[i], down.w[2 * i]);
            store2(upTo.x + 2 * i, r);
            downStep(i, r);
        }
        const AllpassQuad before = q;
        for (int i = both; i < nUp; ++i)
            store2(upTo.x + 2 * i, frame(in[i], 0.0f));
        for (int i = both; i < nDown; ++i)
            downStep(i, frame(0.0f, down.w[2 * i]));
        // Lanes 0, 1 step in the first loop, lanes 2, 3 in the second: at most one runs.
        if (nUp > both) keepLanes(q, before, I4{0, 0, -1, -1});
        if (nDown > both) keepLanes(q, before, I4{-1, -1, 0, 0});
        resampler = q;
        heldOdd = held;
        dcX1 = x1;
        dcY1 = y1;
    }

    // One sub-block in each of the four per-step passes, and how many steps it has (0: none).
    struct Round {
        MonoScratch* dry;
        MonoScratch* channel;
        MonoScratch* tube;
        MonoScratch* gain;
        const TolvaHeld* hDry;
        const TolvaHeld* hChannel;
        const TolvaHeld* hTube;
        const TolvaHeld* hGain;
        int stepsDry, stepsChannel, stepsTube, stepsGain;
    };

    // The four passes, step by step side by side: the dry pass of one sub-block, the channel
    // pass of the one before, the tube pass of the one before that, the gain of the next
    // older. A section lane steps only on the steps of its pass (the hiss lanes only with the
    // layer on); the others keep their state.
    void passes(const Round& r, const TolvaTargets& t) noexcept {
        MonoScratch& sd = *r.dry;
        MonoScratch& sch = *r.channel;
        MonoScratch& st = *r.tube;
        MonoScratch& sg = *r.gain;
        const TolvaHeld& hc = *r.hChannel;
        const TolvaHeld& ht = *r.hTube;
        const TolvaHeld& hg = *r.hGain;
        const int nD = r.stepsDry, nC = r.stepsChannel, nT = r.stepsTube, nG = r.stepsGain;
        const bool dryAnalog = r.hDry->analogOn;
        const bool channelAnalog = hc.analogOn;
        const int nHiss = dryAnalog ? nD : 0;
        const int turns = std::max(std::max(nD + 1, nC + 4), std::max(nT + 2, nG));
        // Lane i steps on turns from[i] <= j < to[i].
        const auto f = [](int v) { return static_cast<double>(v); };
        const D4 to1 = D4{f(nHiss), f(nD), f(nC), f(nT)};
        const D4 from2 = D4{} + 1.0;
        const D4 to2 = D4{f(nHiss + 1), f(nD + 1), f(nC + 1), f(nC + 1)};
        const D4 fromDeeper = D4{2, 2, 3, 4};
        const D4 toDeeper = D4{f(nC + 2), f(nT + 2), f(nC + 3), f(nC + 4)};
        // Turns on which some lane of a register steps, and those on which every lane does:
        // elsewhere the register is left alone, there its step needs no selects.
        const TurnSpan span1 = {0, std::max({nD, nC, nT}), 0, std::min({nHiss, nD, nC, nT})};
        const TurnSpan span2 = {1, std::max(nD, nC) + 1, 1, std::min({nHiss + 1, nD + 1, nC + 1})};
        const TurnSpan spanDeeper = {2, std::max(nC > 0 ? nC + 4 : 0, nT > 0 ? nT + 2 : 0), 4,
                                     std::min({nC + 2, nT + 2, nC + 3, nC + 4})};

        Sections<D4> s1 = sections.depth1.s;
        Sections<D4> s2 = sections.depth2.s;
        Sections<double> sw = sections.wet2.s;
        Sections<D4> sx = sections.deeper.s;
        const float envCoeff = e.level.envCoeff;
        const double humStep = e.hissHum.humStep;
        const F4 attack = splat4(e.level.attackCoeff);
        const F4 release = splat4(e.level.releaseCoeff);
        const float enableCoeff = e.channelEnd.enableCoeff;
        const F4 levelRelease = splat4(e.loudness.levelRelease);
        const D2 loudCoeff = D2{} + static_cast<double>(e.loudness.loudCoeff);
        const float gainCoeff = e.loudness.gainCoeff;

        // Values handed from one turn to the next, as the next turn's inputs where they are
        // outputs of a register (shuffled there without leaving the vector unit).
        F4 in2 = F4{};    // hiss high-pass and dry shelf outputs, the mid EQ output with the hum
        F4 inx = F4{};    // the channel sum, the wet shelf, the subsonic filter outputs
        float sum = 0.0f; // the channel sum
        float wet = 0.0f; // the mixed value
        // The scalar recurrences in locals for the round.
        float env = levelEnv;
        uint32_t ns = noise;
        double hp = humPhase;
        float en = enableSm;
        float delta = loudnessDelta;
        float gs = gainState;
        const float enableTarget = t.enable;
        const bool autoGain = t.autoGain;
        const float trimDb = hg.trimDb;
        // The recurrences below stay in registers (every lane the same value) from turn to
        // turn: taking lane 0 out and splatting it again each turn lengthens their chains.
        F4 det = splat4(detector);
        F4 follower = splat4(dryLevel);
        D2 dp = D2{} + dryPower;
        D2 wp = D2{} + wetPower;

        // One turn, of the kind EdgeTurn or SteadyTurn.
        const auto turn = [&](int j, auto kind) __attribute__((always_inline)) {
            using Kind = decltype(kind);
            // Depth 1 of the dry pass: level envelope, generators, hum phase.
            float ra = 0.0f;
            float xd = 0.0f;
            if (Kind::steady ? Kind::dry : j < nD) {
                env = env + envCoeff * (sd.level[j] - env);
                sd.level[j] = env;
                if (dryAnalog) {
                    // Hiss, broadband and tube noise, in that order.
                    const uint32_t r1 = xorshiftWord(ns);
                    const uint32_t r2 = xorshiftWord(r1);
                    ns = xorshiftWord(r2);
                    ra = static_cast<float>(static_cast<int32_t>(r1)) * 0x1p-31f;
                    sd.ra[j] = ra;
                    sd.rb[j] = static_cast<int32_t>(r2);
                    sd.r3[j] = static_cast<int32_t>(ns);
                    hp += humStep;
                    hp = hp > kTwoPi ? hp - kTwoPi : hp;
                    sd.phase[j] = hp;
                }
                xd = sd.x[j];
            }
            // Depth 1 of the channel pass: detector, enable glide, the dry level follower and
            // the loudness gate. The sum below is of the step before, with its detector.
            const float detBefore = det[0];
            float xc = 0.0f;
            if (Kind::steady ? Kind::channel : j < nC) {
                // Selects in lane 0 rather than branches, which the data would mispredict.
                const F4 tg = splat4(sch.target[j]);
                det = det + sel(lessThan(det, tg), attack, release) * (tg - det);
                en = en + enableCoeff * (enableTarget - en);
                sch.fade[j] = en;
                xc = sch.x[j];

                const F4 L = splat4(sch.dryLevelNow[j]);
                follower = sel(lessThan(follower, L), L, L + (follower - L) * levelRelease);
                // Compared in single precision, as the plain path's double comparison of the
                // same two floats decides; every lane of the mask is the same, so it serves
                // the doubles as it is.
                const I4 open = lessThan(splat4(0.00316f), follower);
                const D2 Pd = widen2(splat4(sch.dryPowerNow[j]));
                dp = sel(reinterpret_cast<L2>(open), dp + loudCoeff * (Pd - dp), dp);
                sch.gate[j] = open[0];
                sch.dryPower[j] = dp[0];
            }
            const float xt = (Kind::steady ? Kind::tube : j < nT) ? st.x[j] : 0.0f;
            const float wt = (Kind::steady ? Kind::tube : j < nT) ? st.w[j] : 0.0f;

            const auto stepOn = [j](Sections<D4>& s, F4 x, bool steadyStep, const TurnSpan& span,
                                    D4 from, D4 to) {
                if (Kind::steady) return steadyStep ? narrow4(s.step(widen4(x))) : F4{};
                if (j < span.anyFrom || j >= span.anyTo) return F4{};
                if (j >= span.allFrom && j < span.allTo) return narrow4(s.step(widen4(x)));
                const D4 jd = D4{} + static_cast<double>(j);
                return narrow4(stepWhere(s, widen4(x), ~lessThan(jd, from) & lessThan(jd, to)));
            };
            const F4 o1 = stepOn(s1, F4{ra, xd, xc, wt}, Kind::dry || Kind::channel || Kind::tube,
                                 span1, D4{}, to1);
            const F4 o2 = stepOn(s2, in2, Kind::dry || Kind::channel, span2, from2, to2);
            const F4 ox =
                stepOn(sx, inx, Kind::channel || Kind::tube, spanDeeper, fromDeeper, toDeeper);
            // The wet shelf alone.
            float ow = 0.0f;
            if (Kind::steady ? Kind::tube : j >= 1 && j <= nT) {
                const double wx = static_cast<double>(wet);
                const double wy = sw.b0 * wx + sw.s1;
                sw.s1 = (sw.b1 * wx - sw.a1 * wy) + sw.s2;
                sw.s2 = sw.b2 * wx - sw.a2 * wy;
                ow = static_cast<float>(wy);
            }

            // Depth 2 of the dry pass (step j - 1).
            if (Kind::steady ? Kind::dry : j >= 1 && j <= nD) {
                sd.hiss[j - 1] = o2[0];
                sd.dryWeighted[j - 1] = o2[1];
            }
            // The channel: the sum of step j - 1, the mid EQ of step j, the subsonic filters,
            // and the top cut and crossfade of step j - 4.
            if (Kind::steady ? Kind::channel : j >= 1 && j <= nC)
                sum = ((o2[2] * hc.bassWeight + in2[2]) + o2[3] * (hc.highWeight * detBefore)) +
                      (channelAnalog ? sch.hiss[j - 1] : 0.0f);
            if (Kind::steady ? Kind::channel : j < nC) {
                const F4 withHum = o1 + splat4(channelAnalog ? sch.h1[j] : 0.0f);
                in2 = __builtin_shufflevector(o1, withHum, 0, 1, 6, 6);
            } else {
                in2 = __builtin_shufflevector(o1, in2, 0, 1, 6, 7);
            }
            inx = __builtin_shufflevector(F4{sum, ow, 0.0f, 0.0f}, ox, 0, 1, 4, 6);
            if (Kind::steady ? Kind::channel : j >= 4 && j < nC + 4) {
                sch.w[j - 4] = ox[3]; // crossfaded by the batch after the passes
            }
            // The tube: the mix of step j, the wet power of step j - 2.
            if (Kind::steady ? Kind::tube : j < nT) {
                const float tube = o1[3] * ht.tubeTrim;
                wet = xt + (tube - xt) * ht.mix;
                st.w[j] = wet;
            }
            if (Kind::steady ? Kind::tube : j >= 2 && j < nT + 2) {
                const F4 kw2 = ox * ox;
                const D2 Pw = widen2(__builtin_shufflevector(kw2, kw2, 1, 1, 1, 1));
                const L2 open = reinterpret_cast<L2>(I4{} + st.gate[j - 2]);
                wp = sel(open, wp + loudCoeff * (Pw - wp), wp);
                st.wetPower[j - 2] = wp[0];
            }
            // The gain.
            if (Kind::steady ? Kind::gain : j < nG) {
                delta = sg.fresh[j] ? sg.db[j] : delta;
                if (autoGain) {
                    // clamp(-delta, -40, 40) with the plain path's max, then min.
                    const float lo = -delta < -40.0f ? -40.0f : -delta;
                    const float tg = 40.0f < lo ? 40.0f : lo;
                    gs = tg + (gs - tg) * gainCoeff;
                    sg.exponent[j] = 0.05f * gs;
                } else {
                    gs = gs * gainCoeff;
                    sg.exponent[j] = 0.05f * (gs + trimDb);
                }
            }
        };
        // The steady turns of the round: every pass with steps in it takes them, every lane of
        // theirs steps. The lanes that take no step in the round (of the passes without steps,
        // and the hiss lanes without the layer) step there too, on whatever they are fed, and
        // get their state back afterwards.
        const auto idle = [](bool b) { return b ? int64_t{-1} : int64_t{0}; };
        const L4 idle1 = L4{idle(nHiss == 0), idle(nD == 0), idle(nC == 0), idle(nT == 0)};
        const L4 idle2 = L4{idle(nHiss == 0), idle(nD == 0), idle(nC == 0), idle(nC == 0)};
        const L4 idleDeeper = L4{idle(nC == 0), idle(nT == 0), idle(nC == 0), idle(nC == 0)};
        const Sections<D4> start1 = s1, start2 = s2, startDeeper = sx;
        const int steadyFrom = nC > 0 ? 4 : nT > 0 ? 2 : nD > 0 ? 1 : 0;
        int steadyTo = turns;
        for (const int n : {nD, nC, nT, nG})
            steadyTo = n > 0 ? std::min(steadyTo, n) : steadyTo;
        const auto steadyTurns = [&](int& j, auto kind) __attribute__((always_inline)) {
            for (; j < steadyTo; ++j)
                turn(j, kind);
        };
        int j = 0;
        for (; j < turns && (j < steadyFrom || j >= steadyTo); ++j)
            turn(j, EdgeTurn{});
        // Every combination a call can give: the passes of a round hold consecutive sub-blocks,
        // so those with steps are a run of dry, channel, tube, gain. A call of one or two
        // sub-blocks (the 32- and 64-frame host blocks) has rounds without the dry or the gain
        // pass in the middle (channel alone, tube alone, channel and tube).
        switch ((nD > 0 ? 1 : 0) | (nC > 0 ? 2 : 0) | (nT > 0 ? 4 : 0) | (nG > 0 ? 8 : 0)) {
        case 1:
            steadyTurns(j, SteadyTurn<1>{});
            break;
        case 3:
            steadyTurns(j, SteadyTurn<3>{});
            break;
        case 7:
            steadyTurns(j, SteadyTurn<7>{});
            break;
        case 15:
            steadyTurns(j, SteadyTurn<15>{});
            break;
        case 2:
            steadyTurns(j, SteadyTurn<2>{});
            break;
        case 6:
            steadyTurns(j, SteadyTurn<6>{});
            break;
        case 14:
            steadyTurns(j, SteadyTurn<14>{});
            break;
        case 4:
            steadyTurns(j, SteadyTurn<4>{});
            break;
        case 12:
            steadyTurns(j, SteadyTurn<12>{});
            break;
        case 8:
            steadyTurns(j, SteadyTurn<8>{});
            break;
        default:
            break;
        }
        for (; j < turns; ++j)
            turn(j, EdgeTurn{});
        const auto restore = [](Sections<D4>& s, const Sections<D4>& start, L4 idleLanes) {
            s.s1 = sel(idleLanes, start.s1, s.s1);
            s.s2 = sel(idleLanes, start.s2, s.s2);
        };
        restore(s1, start1, idle1);
        restore(s2, start2, idle2);
        restore(sx, startDeeper, idleDeeper);
        levelEnv = env;
        noise = ns;
        humPhase = hp;
        enableSm = en;
        loudnessDelta = delta;
        gainState = gs;
        detector = det[0];
        dryLevel = follower[0];
        dryPower = dp[0];
        wetPower = wp[0];
        sections.depth1.s = s1;
        sections.depth2.s = s2;
        sections.wet2.s = sw;
        sections.deeper.s = sx;
    }
};

template <class Math> void runMono(const EngineKernelCall& call) noexcept {
    MonoKernel<Math> kernel(*call.engine);
    const TolvaTargets& t = *call.targets;

    // Sub-block b's scratch is ring[b % kDepth] from its dry pass to its output.
    constexpr int kDepth = 4;
    MonoScratch ring[kDepth];
    // A short last sub-block leaves parts of its scratch unwritten, which the batches read.
    if (call.frames % kFrames != 0) __builtin_memset(ring, 0, sizeof ring);
    const int blocks = (call.frames + kFrames - 1) / kFrames;
    const auto framesOf = [&](int b) {
        if (b < 0 || b >= blocks) return 0;
        return call.frames - b * kFrames < kFrames ? call.frames - b * kFrames : kFrames;
    };

    // The first sub-block's up-sampling, alone; each round up-samples the next one.
    kernel.resample(ring[0], 0, call.out[0], ring[0], framesOf(0), call.in[0]);
    if (blocks > 0) MonoKernel<Math>::peakPowers(ring[0], framesOf(0));

    for (int r = 0; r < blocks + kDepth - 1; ++r) {
        // The sub-blocks of the four passes in this round: r, r - 1, r - 2, r - 3.
        const int nDry = framesOf(r), nChannel = framesOf(r - 1), nTube = framesOf(r - 2),
                  nGain = framesOf(r - 3);
        typename MonoKernel<Math>::Round round;
        round.dry = &ring[r % kDepth];
        round.channel = &ring[(r + kDepth - 1) % kDepth];
        round.tube = &ring[(r + kDepth - 2) % kDepth];
        round.gain = &ring[(r + kDepth - 3) % kDepth];
        round.hDry = &call.held[nDry ? r : 0];
        round.hChannel = &call.held[nChannel ? r - 1 : 0];
        round.hTube = &call.held[nTube ? r - 2 : 0];
        round.hGain = &call.held[nGain ? r - 3 : 0];
        round.stepsDry = 2 * nDry;
        round.stepsChannel = 2 * nChannel;
        round.stepsTube = 2 * nTube;
        round.stepsGain = 2 * nGain;

        kernel.passes(round, t);
        if (nDry) MonoKernel<Math>::controlBatches(*round.dry, round.stepsDry, t, *round.hDry);
        if (nChannel) {
            MonoKernel<Math>::crossfade(*round.channel, round.stepsChannel);
            MonoKernel<Math>::saturate(*round.channel, round.stepsChannel, *round.hChannel);
        }
        if (nTube) MonoKernel<Math>::loudnessBatches(*round.tube, round.stepsTube);
        if (nGain) MonoKernel<Math>::applyGain(*round.gain, nGain);
        // The next round's dry sub-block shares the gain sub-block's scratch: the up-sampling
        // writes only its inputs and peak powers, which the gain sub-block no longer reads.
        const int nNext = framesOf(r + 1);
        MonoScratch& next = ring[(r + 1) % kDepth];
        kernel.resample(*round.gain, nGain, nGain ? call.out[0] + (r - 3) * kFrames : nullptr, next,
                        nNext, nNext ? call.in[0] + (r + 1) * kFrames : nullptr);
        if (nNext) MonoKernel<Math>::peakPowers(next, nNext);
    }
    kernel.store();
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
