// The optimised two-channel audio path. Each pair of per-channel sections runs in the two
// lanes of one SSE2 register (double for the biquads, float for the rest), the four allpass
// chains of each resampler direction in the four lanes of one register, and the four tanh of
// the tube stage in one call. Every lane performs the same IEEE operations in the same order
// as the plain path, so with the library functions the output is identical bit for bit.
// State lives in locals for the block and is written back at its end.

#include "dsp/TolvaDSP.h"
#include "dsp/TolvaDSPStages.h"
#include "dsp/TolvaMath.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>

namespace zk {
namespace {

// One kind of section for both channels, channel 0 in the low lane.
struct BiquadPair {
    __m128d b0, b1, b2, a1, a2; // coefficients
    __m128d s1, s2;             // state words

    explicit BiquadPair(const PerChannel<Biquad>& q) noexcept : BiquadPair(q[0], q[1]) {}
    BiquadPair(const Biquad& l, const Biquad& r) noexcept
        : b0(_mm_set_pd(r.b0, l.b0)), b1(_mm_set_pd(r.b1, l.b1)), b2(_mm_set_pd(r.b2, l.b2)),
          a1(_mm_set_pd(r.a1, l.a1)), a2(_mm_set_pd(r.a2, l.a2)), s1(_mm_set_pd(r.s1, l.s1)),
          s2(_mm_set_pd(r.s2, l.s2)) {}

    void storeState(Biquad& l, Biquad& r) const noexcept {
        _mm_storel_pd(&l.s1, s1);
        _mm_storeh_pd(&r.s1, s1);
        _mm_storel_pd(&l.s2, s2);
        _mm_storeh_pd(&r.s2, s2);
    }
    void storeState(PerChannel<Biquad>& q) const noexcept { storeState(q[0], q[1]); }

    // Two single-precision samples (lanes 0 and 1) in, two out; upper lanes come out zero.
    __m128 step(__m128 in) noexcept {
        const __m128d x = _mm_cvtps_pd(in);
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), s1);
        s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), s2);
        s2 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y));
        return _mm_cvtpd_ps(y);
    }
};

// Four six-section allpass chains, one per lane. A section's previous input is the previous
// section's previous output, so the chain keeps its first input and the six outputs only.
struct AllpassQuad {
    __m128 c[6]; // coefficients per lane
    __m128 in0;  // previous input of the first section
    __m128 y[6]; // previous output of each section

    AllpassQuad(const AllpassChain* const chains[4],
                const std::array<float, 6>* const coeffs[4]) noexcept {
        for (int k = 0; k < 6; ++k) {
            c[k] = _mm_setr_ps((*coeffs[0])[k], (*coeffs[1])[k], (*coeffs[2])[k], (*coeffs[3])[k]);
            y[k] = _mm_setr_ps((*chains[0])[k].yMem, (*chains[1])[k].yMem, (*chains[2])[k].yMem,
                               (*chains[3])[k].yMem);
        }
        in0 = _mm_setr_ps((*chains[0])[0].xMem, (*chains[1])[0].xMem, (*chains[2])[0].xMem,
                          (*chains[3])[0].xMem);
    }

    void store(AllpassChain* const chains[4]) const noexcept {
        alignas(16) float lanes[7][4];
        _mm_store_ps(lanes[0], in0);
        for (int k = 0; k < 6; ++k)
            _mm_store_ps(lanes[k + 1], y[k]);
        for (int l = 0; l < 4; ++l) {
            for (int k = 0; k < 6; ++k) {
                (*chains[l])[k].xMem = lanes[k][l];
                (*chains[l])[k].yMem = lanes[k + 1][l];
            }
        }
    }

    __m128 run(__m128 x) noexcept {
        __m128 prev = in0;
        in0 = x;
        for (int k = 0; k < 6; ++k) {
            const __m128 out = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, y[k]), c[k]), prev);
            prev = y[k];
            y[k] = out;
            x = out;
        }
        return x;
    }
};

inline __m128i xorshift2(__m128i s) noexcept {
    s = _mm_xor_si128(s, _mm_slli_epi32(s, 13));
    s = _mm_xor_si128(s, _mm_srli_epi32(s, 17));
    return _mm_xor_si128(s, _mm_slli_epi32(s, 5));
}

inline __m128 noise2(__m128i r) noexcept {
    return _mm_mul_ps(_mm_cvtepi32_ps(r), _mm_set1_ps(0x1p-31f));
}

inline float lane0(__m128 v) noexcept {
    return _mm_cvtss_f32(v);
}
inline float lane1(__m128 v) noexcept {
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

} // namespace

// Everything the oversampled step reads and writes, as locals for one block.
template <class Math> struct StereoKernel {
    TolvaDSP& e;
    BiquadPair midEq, bassFilter, highFilter, airShelf, subsonic1, subsonic2, topCut;
    BiquadPair noiseLowPass, noiseHighPass, wetShelf, wetHighPass, dryShelf, dryHighPass;
    AllpassQuad up, down;
    __m128 heldOdd;    // lanes 0, 1: second oversampled sample of the previous frame
    __m128 dcX1, dcY1; // DC blockers: previous input and output (lanes 0, 1)
    __m128 dcR;        // DC blocker poles
    __m128i noise;     // xorshift states (lanes 0, 1)
    Biquad sideHighPass, sideLowPass;
    double humPhase, wetPower, dryPower;
    float levelEnv, detector, sideEnv, midEnv, enableSm, dryLevel, loudnessDelta, gainState;
    int32_t sideWrite;

    static AllpassQuad makeQuad(TolvaDSP& d, bool upward) noexcept {
        HalfBandOversampler& l = d.oversampler[0];
        HalfBandOversampler& r = d.oversampler[1];
        const AllpassChain* chains[4] = {upward ? &l.upA : &l.downA, upward ? &l.upB : &l.downB,
                                         upward ? &r.upA : &r.downA, upward ? &r.upB : &r.downB};
        const std::array<float, 6>* coeffs[4] = {&kHalfBandChainA, &kHalfBandChainB,
                                                 &kHalfBandChainA, &kHalfBandChainB};
        return AllpassQuad(chains, coeffs);
    }

    explicit StereoKernel(TolvaDSP& d) noexcept
        : e(d), midEq(d.midEq), bassFilter(d.bassFilter), highFilter(d.highFilter),
          airShelf(d.airShelf), subsonic1(d.subsonic1), subsonic2(d.subsonic2), topCut(d.topCut),
          noiseLowPass(d.noiseLowPass), noiseHighPass(d.noiseHighPass),
          wetShelf(d.wetWeighting[0].shelf, d.wetWeighting[1].shelf),
          wetHighPass(d.wetWeighting[0].highPass, d.wetWeighting[1].highPass),
          dryShelf(d.dryWeighting[0].shelf, d.dryWeighting[1].shelf),
          dryHighPass(d.dryWeighting[0].highPass, d.dryWeighting[1].highPass),
          up(makeQuad(d, true)), down(makeQuad(d, false)),
          heldOdd(_mm_setr_ps(d.oversampler[0].heldOdd, d.oversampler[1].heldOdd, 0.0f, 0.0f)),
          dcX1(_mm_setr_ps(d.dcBlock[0].x1, d.dcBlock[1].x1, 0.0f, 0.0f)),
          dcY1(_mm_setr_ps(d.dcBlock[0].y1, d.dcBlock[1].y1, 0.0f, 0.0f)),
          dcR(_mm_setr_ps(d.dcBlock[0].r, d.dcBlock[1].r, 0.0f, 0.0f)),
          noise(_mm_setr_epi32(static_cast<int32_t>(d.noiseState[0]),
                               static_cast<int32_t>(d.noiseState[1]), 0, 0)),
          sideHighPass(d.sideHighPass), sideLowPass(d.sideLowPass), humPhase(d.humPhase),
          wetPower(d.wetPower), dryPower(d.dryPower), levelEnv(d.levelEnv), detector(d.detector),
          sideEnv(d.sideEnv), midEnv(d.midEnv), enableSm(d.enableSm), dryLevel(d.dryLevel),
          loudnessDelta(d.loudnessDelta), gainState(d.gainState), sideWrite(d.sideWrite) {}

    void store() noexcept {
        midEq.storeState(e.midEq);
        bassFilter.storeState(e.bassFilter);
        highFilter.storeState(e.highFilter);
        airShelf.storeState(e.airShelf);
        subsonic1.storeState(e.subsonic1);
        subsonic2.storeState(e.subsonic2);
        topCut.storeState(e.topCut);
        noiseLowPass.storeState(e.noiseLowPass);
        noiseHighPass.storeState(e.noiseHighPass);
        wetShelf.storeState(e.wetWeighting[0].shelf, e.wetWeighting[1].shelf);
        wetHighPass.storeState(e.wetWeighting[0].highPass, e.wetWeighting[1].highPass);
        dryShelf.storeState(e.dryWeighting[0].shelf, e.dryWeighting[1].shelf);
        dryHighPass.storeState(e.dryWeighting[0].highPass, e.dryWeighting[1].highPass);
        HalfBandOversampler& l = e.oversampler[0];
        HalfBandOversampler& r = e.oversampler[1];
        AllpassChain* upChains[4] = {&l.upA, &l.upB, &r.upA, &r.upB};
        AllpassChain* downChains[4] = {&l.downA, &l.downB, &r.downA, &r.downB};
        up.store(upChains);
        down.store(downChains);
        l.heldOdd = lane0(heldOdd);
        r.heldOdd = lane1(heldOdd);
        e.dcBlock[0].x1 = lane0(dcX1);
        e.dcBlock[1].x1 = lane1(dcX1);
        e.dcBlock[0].y1 = lane0(dcY1);
        e.dcBlock[1].y1 = lane1(dcY1);
        alignas(16) uint32_t ns[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ns), noise);
        e.noiseState[0] = ns[0];
        e.noiseState[1] = ns[1];
        e.sideHighPass = sideHighPass;
        e.sideLowPass = sideLowPass;
        e.humPhase = humPhase;
        e.wetPower = wetPower;
        e.dryPower = dryPower;
        e.levelEnv = levelEnv;
        e.detector = detector;
        e.sideEnv = sideEnv;
        e.midEnv = midEnv;
        e.enableSm = enableSm;
        e.dryLevel = dryLevel;
        e.loudnessDelta = loudnessDelta;
        e.gainState = gainState;
        e.sideWrite = sideWrite;
    }

    // The block runs in passes over its oversampled steps, each pass one stage for every
    // step: a stage's steps are linked only through its own short recurrences, so the
    // processor overlaps consecutive steps instead of waiting out the whole chain of one
    // step. Every stage sees the same values in the same order as in the plain path.
    static constexpr int kMaxSteps = 64; // 32 host frames, two steps each

    struct Scratch {
        __m128 x[kMaxSteps];     // step inputs, the dry copy (lanes 0, 1)
        __m128 w[kMaxSteps];     // working values
        __m128 ra[kMaxSteps];    // hiss noise samples
        __m128 rb[kMaxSteps];    // broadband noise samples
        __m128 r3[kMaxSteps];    // tube noise samples
        float highW[kMaxSteps];  // high band weight times the detector
        float enable[kMaxSteps]; // enable crossfade
        float h1[kMaxSteps];     // 50 Hz hum
        float h2[kMaxSteps];     // 150 Hz hum
    };

    // Level detector, hum oscillator, noise draws and enable glide. Independent recurrences
    // share a loop so that their latencies overlap; the logarithms and sines are taken in
    // batches between the recurrences that need them.
    template <bool kAnalog>
    void controlPass(Scratch& sc, int steps, const TolvaTargets& t, const TolvaHeld& h,
                     float analog) noexcept {
        constexpr double twoPi = 6.283185307179586;
        alignas(16) float level[kMaxSteps];
        alignas(16) float logLevel[kMaxSteps];
        alignas(16) double phase[kMaxSteps];
        __m128i ns = noise;
        double hp = humPhase;
        for (int k = 0; k < steps; ++k) {
            const float x0 = lane0(sc.x[k]);
            const float x1 = lane1(sc.x[k]);
            float pk = 0.0f;
            pk = std::max(pk, x0 * x0);
            pk = std::max(pk, x1 * x1);
            levelEnv = levelEnv + e.envCoeff * (pk - levelEnv);
            level[k] = std::max(1e-12f, 2.0f * levelEnv);
            if constexpr (kAnalog) {
                // Per step and channel: hiss, broadband and tube noise, in that order.
                const __m128i r1 = xorshift2(ns);
                const __m128i r2 = xorshift2(r1);
                ns = xorshift2(r2);
                sc.ra[k] = noise2(r1);
                sc.rb[k] = noise2(r2);
                sc.r3[k] = noise2(ns);
                hp += e.humStep;
                hp = hp > twoPi ? hp - twoPi : hp;
                phase[k] = hp;
            }
        }
        noise = ns;
        humPhase = hp;
        Math::log10Batch(level, logLevel, steps);
        for (int k = 0; k < steps; ++k) {
            const float target =
                clampSignal((10.0f * logLevel[k] + t.detOffset + 6.0f) / 12.0f, 0.0f, 1.0f);
            detector = detector +
                       (target > detector ? e.attackCoeff : e.releaseCoeff) * (target - detector);
            sc.highW[k] = h.highWeight * detector;
            enableSm = enableSm + e.enableCoeff * (t.enable - enableSm);
            sc.enable[k] = enableSm;
        }
        if constexpr (kAnalog) {
            Math::humBatch(phase, sc.h1, sc.h2, steps);
            for (int k = 0; k < steps; ++k) {
                sc.h1[k] = sc.h1[k] * analog * 3.4e-7f;
                sc.h2[k] = sc.h2[k] * analog * 6.3e-7f;
            }
        } else {
            std::fill(sc.h1, sc.h1 + steps, 0.0f);
            std::fill(sc.h2, sc.h2 + steps, 0.0f);
        }
    }

    // Mid EQ, bass and high bands, hiss, subsonic and top cut, enable crossfade.
    template <bool kAnalog>
    void channelPass(Scratch& sc, int steps, const TolvaHeld& h, float analog) noexcept {
        const __m128 bassW = _mm_set1_ps(h.bassWeight);
        for (int k = 0; k < steps; ++k) {
            const __m128 d = sc.x[k];
            const __m128 m = _mm_add_ps(midEq.step(d), _mm_set1_ps(sc.h1[k]));
            const __m128 lo = bassFilter.step(m);
            const __m128 hi = highFilter.step(m);
            __m128 hiss = _mm_setzero_ps();
            if constexpr (kAnalog) {
                const __m128 f = noiseLowPass.step(noiseHighPass.step(sc.ra[k]));
                const __m128 inner = _mm_add_ps(
                    _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.7e-6f), sc.rb[k]),
                               _mm_mul_ps(_mm_set1_ps(h.hissLevel),
                                          _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.03f), sc.ra[k]), f))),
                    _mm_set1_ps(sc.h2[k]));
                hiss = _mm_mul_ps(_mm_set1_ps(analog), inner);
            }
            const __m128 s = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lo, bassW), m),
                                                   _mm_mul_ps(hi, _mm_set1_ps(sc.highW[k]))),
                                        hiss);
            const __m128 z = topCut.step(subsonic2.step(subsonic1.step(s)));
            sc.w[k] = _mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(z, d), _mm_set1_ps(sc.enable[k])));
        }
    }

    // Mid/side widening with the modulated side delay.
    void widenPass(Scratch& sc, int steps, const TolvaHeld& h) noexcept {
        float* line = e.sideDelay.data();
        const int32_t len = static_cast<int32_t>(e.sideDelay.size());
        const float osRate = e.osRate;
        const float envK = e.sideEnvCoeff;
        for (int k = 0; k < steps; ++k) {
            const float w0 = lane0(sc.w[k]);
            const float w1 = lane1(sc.w[k]);
            const float S = (w0 - w1) * 0.5f;
            const float mid = (w0 + w1) * 0.5f;
            const float Sf = sideLowPass.processSample(sideHighPass.processSample(S));
            sideEnv += envK * (std::fabs(Sf) - sideEnv);
            midEnv += envK * (std::fabs(mid) - midEnv);
            const float ratio =
                clampSignal(sideEnv / (0.3f * midEnv + sideEnv + 1e-6f), 0.0f, 1.0f);
            const float delay = (0.004f * ratio + 0.009f) * osRate;
            line[sideWrite] = Sf;
            const float v = readSideDelay(line, len, sideWrite, delay);
            sideWrite = sideWrite + 1 >= len ? 0 : sideWrite + 1;
            const float extra = (0.95f * S + 0.45f * v) * h.sideGain;
            sc.w[k] = _mm_setr_ps(mid + S + extra, mid - S - extra, 0.0f, 0.0f);
        }
    }

    // Saturator, air shelf and dry/wet mix.
    template <bool kAnalog>
    void tubePass(Scratch& sc, int steps, const TolvaHeld& h, float analog) noexcept {
        const __m128 drive = _mm_set1_ps(h.drive);
        const __m128 invDrive = _mm_set1_ps(h.invDrive);
        const __m128 evenGain = _mm_set1_ps(h.evenGain);
        const __m128 trim = _mm_set1_ps(h.tubeTrim);
        const __m128 mix = _mm_set1_ps(e.mixSm);
        for (int k = 0; k < steps; ++k) {
            __m128 u = sc.w[k];
            if constexpr (kAnalog) {
                const __m128 n3 = _mm_mul_ps(
                    _mm_mul_ps(_mm_mul_ps(sc.r3[k], _mm_set1_ps(analog)), _mm_set1_ps(0.927f)),
                    _mm_set1_ps(7.2e-6f));
                u = _mm_add_ps(u, n3);
            }
            const __m128 th =
                Math::tanh4(_mm_movelh_ps(_mm_mul_ps(drive, u), _mm_mul_ps(_mm_set1_ps(0.5f), u)));
            const __m128 ev = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_movehl_ps(th, th));
            const __m128 y =
                _mm_add_ps(_mm_mul_ps(th, invDrive), _mm_mul_ps(evenGain, _mm_mul_ps(ev, ev)));
            const __m128 tube = _mm_mul_ps(airShelf.step(y), trim);
            const __m128 d = sc.x[k];
            sc.w[k] = _mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(tube, d), mix));
        }
    }

    // Loudness measurement and the output gain: the weighting and the gated powers, then the
    // level differences in a batch, then the gain recurrence, then the powers of ten.
    void gainPass(Scratch& sc, int steps, const TolvaTargets& t) noexcept {
        const double lc = e.loudCoeff;
        const float release = e.levelRelease;
        const float gainCoeff = e.gainCoeff;
        const float trimDb = e.outputGainSm;
        alignas(16) double ratio[kMaxSteps];
        alignas(16) float db[kMaxSteps];
        alignas(16) float exponent[kMaxSteps];
        alignas(16) float gain[kMaxSteps];
        bool updated[kMaxSteps];
        for (int k = 0; k < steps; ++k) {
            const __m128 kw = wetHighPass.step(wetShelf.step(sc.w[k]));
            const __m128 kd = dryHighPass.step(dryShelf.step(sc.x[k]));
            const __m128 kw2 = _mm_mul_ps(kw, kw);
            const __m128 kd2 = _mm_mul_ps(kd, kd);
            float Pw = 0.0f;
            Pw += lane0(kw2);
            Pw += lane1(kw2);
            float Pd = 0.0f;
            Pd += lane0(kd2);
            Pd += lane1(kd2);
            const float L = std::sqrt(Pd);
            dryLevel = L > dryLevel ? L : L + (dryLevel - L) * release;
            bool fresh = false;
            if (dryLevel > 0.00316f) {
                wetPower += lc * (static_cast<double>(Pw) - wetPower);
                dryPower += lc * (static_cast<double>(Pd) - dryPower);
                fresh = wetPower > 1e-12 && dryPower > 1e-12;
            }
            updated[k] = fresh;
            ratio[k] = fresh ? wetPower / dryPower : 1.0;
        }
        Math::powerRatioDbBatch(ratio, db, steps);
        for (int k = 0; k < steps; ++k) {
            loudnessDelta = updated[k] ? db[k] : loudnessDelta;
            if (t.autoGain) {
                const float tg = clampSignal(-loudnessDelta, -40.0f, 40.0f);
                gainState = tg + (gainState - tg) * gainCoeff;
                exponent[k] = 0.05f * gainState;
            } else {
                gainState = gainState * gainCoeff;
                exponent[k] = 0.05f * (gainState + trimDb);
            }
        }
        Math::pow10Batch(exponent, gain, steps);
        for (int k = 0; k < steps; ++k)
            sc.w[k] = _mm_mul_ps(sc.w[k], _mm_set1_ps(gain[k]));
    }

    template <bool kAnalog>
    void run(const float* inL, const float* inR, float* outL, float* outR, int n,
             const TolvaTargets& t, const TolvaHeld& h) noexcept {
        Scratch sc;
        const float analog = e.analogAmount;
        const int steps = 2 * n;
        // Up-sampling. Lanes: chain A left, chain B left, chain A right, chain B right.
        for (int i = 0; i < n; ++i) {
            const __m128 ups = up.run(_mm_setr_ps(inL[i], inL[i], inR[i], inR[i]));
            const __m128 first = _mm_shuffle_ps(ups, ups, _MM_SHUFFLE(2, 2, 2, 0));
            const __m128 second = _mm_shuffle_ps(ups, ups, _MM_SHUFFLE(3, 3, 3, 1));
            sc.x[2 * i] = _mm_movelh_ps(first, _mm_setzero_ps());
            sc.x[2 * i + 1] = _mm_movelh_ps(second, _mm_setzero_ps());
        }
        controlPass<kAnalog>(sc, steps, t, h, analog);
        channelPass<kAnalog>(sc, steps, h, analog);
        widenPass(sc, steps, h);
        tubePass<kAnalog>(sc, steps, h, analog);
        gainPass(sc, steps, t);
        // Down-sampling: chain A on the first samples, chain B on the held second samples;
        // then the DC blocker.
        const __m128 half = _mm_set1_ps(0.5f);
        for (int i = 0; i < n; ++i) {
            const __m128 dn = down.run(_mm_unpacklo_ps(sc.w[2 * i], heldOdd));
            heldOdd = sc.w[2 * i + 1];
            const __m128 a = _mm_shuffle_ps(dn, dn, _MM_SHUFFLE(2, 2, 2, 0));
            const __m128 b = _mm_shuffle_ps(dn, dn, _MM_SHUFFLE(3, 3, 3, 1));
            const __m128 yv = _mm_mul_ps(_mm_add_ps(a, b), half);
            const __m128 v = _mm_add_ps(_mm_mul_ps(dcR, dcY1), _mm_sub_ps(yv, dcX1));
            dcX1 = yv;
            dcY1 = v;
            outL[i] = lane0(v);
            outR[i] = lane1(v);
        }
    }
};

template <class Math>
void TolvaDSP::processStereo(const float* const* in, float* const* out, int channels, int frames,
                             const TolvaParams& p) noexcept {
    const TolvaTargets t = beginBlock(channels, p);
    if (frames <= 0) return;
    StereoKernel<Math> k(*this);
    for (int f0 = 0; f0 < frames; f0 += 32) {
        const int n = std::min(32, frames - f0);
        const TolvaHeld h = stepControls(t);
        if (h.analogOn)
            k.template run<true>(in[0] + f0, in[1] + f0, out[0] + f0, out[1] + f0, n, t, h);
        else
            k.template run<false>(in[0] + f0, in[1] + f0, out[0] + f0, out[1] + f0, n, t, h);
    }
    k.store();
}

template void TolvaDSP::processStereo<LibraryMath>(const float* const*, float* const*, int, int,
                                                   const TolvaParams&) noexcept;
template void TolvaDSP::processStereo<FastMath>(const float* const*, float* const*, int, int,
                                                const TolvaParams&) noexcept;

} // namespace zk
