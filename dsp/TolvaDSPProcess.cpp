// The engine's audio path, written out plainly: per-call targets and redesign, control
// smoothing per 32 host samples, and the oversampled step twice per host sample.

#include "dsp/TolvaDSP.h"
#include "dsp/TolvaDSPDesign.h"
#include "dsp/TolvaDSPStages.h"
#include "dsp/TolvaMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zk {

TolvaTargets TolvaDSP::targets(int channels, const TolvaParams& p) noexcept {
    TolvaTargets t;
    t.width =
        (channels >= 2 && p.widthOn >= 0.5f) ? clampSetting(p.width, 0.0f, 6.0f) / 6.0f : 0.0f;
    t.bass = clampSetting(p.bass, 0.0f, 6.0f) / 6.0f;
    t.high = clampSetting(p.high, 0.0f, 6.0f) / 6.0f;
    const float tube = p.tube >= 0.0f ? p.tube : 0.0f; // NaN counts as 0
    t.tube = tube < 10.0f ? tube * 0.1f : 1.0f;
    const float sens = p.sensitivity >= 0.0f ? p.sensitivity : 0.0f;
    t.detOffset = sens < 6.0f ? 10.0f * sens : 60.0f;
    t.mix = clampSetting(p.mix, 0.0f, 100.0f) * 0.01f;
    t.trim = clampSetting(p.outputGain, -12.0f, 12.0f);
    t.enable = p.enabled >= 0.5f ? 1.0f : 0.0f;
    t.analog = p.analogNoise >= 0.5f ? 1.0f : 0.0f;
    t.autoGain = p.autoGain >= 0.5f;
    return t;
}

int64_t TolvaDSP::redesignKey(const TolvaParams& p, float tubeTarget) noexcept {
    const float q = clampSetting(p.highTune, 1.0f, 8.0f);
    const float c = clampSetting(p.highColor, 0.0f, 100.0f);
    return static_cast<int64_t>(p.bassMode) * 100000000 +
           static_cast<int64_t>(std::lround(100.0f * q)) * 10000 +
           static_cast<int64_t>(std::lround(100.0f * (0.01f * c))) * 100 +
           static_cast<int64_t>(std::lround(50.0f * tubeTarget));
}

TolvaTargets TolvaDSP::beginBlock(int channels, const TolvaParams& p) noexcept {
    const TolvaTargets t = targets(channels, p);
    const int64_t key = redesignKey(p, t.tube);
    DesignMemo& memo = designMemo;
    if (key != memo.designKey || std::fabs(p.midGain - memo.lastMidGain) > 0.01f ||
        std::fabs(p.midFreq - memo.lastMidFreq) > 0.5f) {
        design(p);
        memo.designKey = key;
        memo.lastMidGain = p.midGain;
        memo.lastMidFreq = p.midFreq;
    }
    if (!controls.controlsPrimed) {
        // Only the jump smoothers take the targets; the analog layer and the enable
        // crossfade glide from their rest values.
        controls.bassSm.start(t.bass);
        controls.highSm.start(t.high);
        controls.widthSm.start(t.width);
        controls.tubeSm.start(t.tube);
        controls.mixSm.start(t.mix);
        controls.outputGainSm.start(t.trim);
        hissHum.analogAmount.start(t.analog);
        channelEnd.enableSm.start(t.enable);
        controls.controlsPrimed = true;
    }
    return t;
}

TolvaHeld TolvaDSP::stepControls(const TolvaTargets& t) noexcept {
    const float k = controls.controlCoeff;
    const float bassSm = controls.bassSm.step(t.bass, k);
    const float highSm = controls.highSm.step(t.high, k);
    const float widthSm = controls.widthSm.step(t.width, k);
    const float tubeSm = controls.tubeSm.step(t.tube, k);
    const float mixSm = controls.mixSm.step(t.mix, k);
    const float trimSm = controls.outputGainSm.step(t.trim, k);
    const float analog = hissHum.analogAmount.step(t.analog, k);

    TolvaHeld h;
    h.hissLevel = (std::pow(highSm, 1.4f) + 0.06f) * 0.000115f;
    h.sideGain = std::pow(widthSm, 2.6f) * 2.05f;
    h.tubeTrim = std::pow(10.0f, -0.05f * tubeSm);
    h.drive = std::sqrt(3.0f * (0.138f * tubeSm * tubeSm + (0.023f * tubeSm + 0.0497f)));
    h.invDrive = 1.0f / h.drive;
    h.evenGain = tubeSm * 0.0211f * 10.0f + 0.0144f;
    h.bassWeight = bassBand.bassGain * (bassSm * bassSm);
    h.highWeight = highBand.highGain * (highSm * highSm);
    h.analogAmount = analog;
    h.mix = mixSm;
    h.trimDb = trimSm;
    h.analogOn = analog > 0.0001f;
    return h;
}

void TolvaDSP::processReference(const float* const* in, float* const* out, int channels, int frames,
                                const TolvaParams& p) noexcept {
    processScalar<LibraryMath>(in, out, channels, frames, p);
}

void TolvaDSP::processOptimised(const float* const* in, float* const* out, int channels, int frames,
                                const TolvaParams& p, EngineMath math) noexcept {
    if (std::clamp(channels, 0, 2) >= 1)
        processLanes(in, out, channels, frames, p, math);
    else
        processScalar<LibraryMath>(in, out, channels, frames, p);
}

template <class Math>
void TolvaDSP::processScalar(const float* const* in, float* const* out, int channels, int frames,
                             const TolvaParams& p) noexcept {
    const TolvaTargets t = beginBlock(channels, p);
    if (frames <= 0) return;
    const int nch = std::clamp(channels, 0, 2);

    for (int f0 = 0; f0 < frames; f0 += 32) {
        const int n = std::min(32, frames - f0);
        const TolvaHeld h = stepControls(t);
        for (int i = f0; i < f0 + n; ++i) {
            float first[2] = {0.0f, 0.0f};
            float second[2] = {0.0f, 0.0f};
            for (int c = 0; c < nch; ++c)
                resampling.oversampler[c].upsample(in[c][i], first[c], second[c]);
            scalarStep<Math>(first, nch, channels, t, h);
            scalarStep<Math>(second, nch, channels, t, h);
            for (int c = 0; c < nch; ++c) {
                const float y = resampling.oversampler[c].downsample(first[c], second[c]);
                DcBlocker& d = resampling.dcBlock[c];
                const float v = d.r * d.y1 + (y - d.x1);
                d.x1 = y;
                d.y1 = v;
                out[c][i] = v;
            }
        }
    }
}

template <class Math>
void TolvaDSP::scalarStep(float* x, int nch, int channels, const TolvaTargets& t,
                          const TolvaHeld& h) noexcept {
    constexpr double twoPi = 2.0 * std::numbers::pi;
    float d[2] = {0.0f, 0.0f};
    float w[2] = {0.0f, 0.0f};
    for (int c = 0; c < nch; ++c) {
        d[c] = x[c];
        w[c] = x[c];
    }

    // Level detector: peak power of the channels against the sensitivity.
    LevelDetectorStage& lv = level;
    float pk = 0.0f;
    for (int c = 0; c < nch; ++c)
        pk = std::max(pk, x[c] * x[c]);
    lv.levelEnv = lv.levelEnv + lv.envCoeff * (pk - lv.levelEnv);
    const float target = clampSignal(
        (10.0f * Math::log10(std::max(1e-12f, 2.0f * lv.levelEnv)) + t.detOffset + 6.0f) / 12.0f,
        0.0f, 1.0f);
    lv.detector = lv.detector + (target > lv.detector ? lv.attackCoeff : lv.releaseCoeff) *
                                    (target - lv.detector);

    // Hum at 50 and 150 Hz.
    HissHumStage& hh = hissHum;
    const float analog = h.analogAmount;
    float h1 = 0.0f;
    float h2 = 0.0f;
    if (h.analogOn) {
        hh.humPhase += hh.humStep;
        if (hh.humPhase > twoPi) hh.humPhase -= twoPi;
        float s1, s3;
        Math::hum(hh.humPhase, s1, s3);
        h1 = s1 * analog * 3.4e-7f;
        h2 = s3 * analog * 6.3e-7f;
    }

    ChannelEndStage& ce = channelEnd;
    const float enable = ce.enableSm.step(t.enable, ce.enableCoeff);

    for (int c = 0; c < nch; ++c) {
        const float m = mid.midEq[c].processSample(w[c]) + h1;
        const float lo = bassBand.bassFilter[c].processSample(m);
        const float hi = highBand.highFilter[c].processSample(m);
        float hiss = 0.0f;
        if (h.analogOn) {
            const uint32_t r1 = xorshift32(hh.noiseState[c]);
            const uint32_t r2 = xorshift32(r1);
            hh.noiseState[c] = r2;
            const float ra = noiseSample(r1);
            const float rb = noiseSample(r2);
            const float f = hh.noiseLowPass[c].processSample(hh.noiseHighPass[c].processSample(ra));
            hiss = analog * (2.7e-6f * rb + h.hissLevel * (0.03f * ra + f) + h2);
        }
        const float s = lo * h.bassWeight + m + hi * (h.highWeight * lv.detector) + hiss;
        const float z = ce.topCut[c].processSample(
            ce.subsonic2[c].processSample(ce.subsonic1[c].processSample(s)));
        w[c] = d[c] + (z - d[c]) * enable;
    }

    if (channels >= 2) {
        WidenerStage& wd = widener;
        const float S = (w[0] - w[1]) * 0.5f;
        const float M = (w[0] + w[1]) * 0.5f;
        const float Sf = wd.sideLowPass.processSample(wd.sideHighPass.processSample(S));
        wd.sideEnv += wd.sideEnvCoeff * (std::fabs(Sf) - wd.sideEnv);
        wd.midEnv += wd.sideEnvCoeff * (std::fabs(M) - wd.midEnv);
        const float ratio =
            clampSignal(wd.sideEnv / (0.3f * wd.midEnv + wd.sideEnv + 1e-6f), 0.0f, 1.0f);
        const float delay = (0.004f * ratio + 0.009f) * osRate;
        const int32_t len = static_cast<int32_t>(wd.sideDelay.size());
        wd.sideDelay[static_cast<size_t>(wd.sideWrite)] = Sf;
        const float v = readSideDelay(wd.sideDelay.data(), len, wd.sideWrite, delay);
        wd.sideWrite = wd.sideWrite + 1 >= len ? 0 : wd.sideWrite + 1;
        const float extra = (0.95f * S + 0.45f * v) * h.sideGain;
        w[0] = M + S + extra;
        w[1] = M - S - extra;
    }

    for (int c = 0; c < nch; ++c) {
        float u = w[c];
        if (h.analogOn) {
            const uint32_t r3 = xorshift32(hh.noiseState[c]);
            hh.noiseState[c] = r3;
            u += noiseSample(r3) * analog * 0.927f * 7.2e-6f;
        }
        const float e = 2.0f * Math::tanh(0.5f * u);
        const float y = Math::tanh(h.drive * u) * h.invDrive + h.evenGain * (e * e);
        w[c] = tube.airShelf[c].processSample(y) * h.tubeTrim;
    }

    for (int c = 0; c < nch; ++c)
        w[c] = d[c] + (w[c] - d[c]) * h.mix;

    // Loudness of processed and dry signal, gated on the dry level.
    LoudnessStage& ld = loudness;
    float Pw = 0.0f;
    float Pd = 0.0f;
    for (int c = 0; c < nch; ++c) {
        LoudnessWeighting& wet = ld.wetWeighting[c];
        LoudnessWeighting& dry = ld.dryWeighting[c];
        const float kw = wet.highPass.processSample(wet.shelf.processSample(w[c]));
        const float kd = dry.highPass.processSample(dry.shelf.processSample(d[c]));
        Pw += kw * kw;
        Pd += kd * kd;
    }
    const float L = std::sqrt(Pd);
    ld.dryLevel = L > ld.dryLevel ? L : L + (ld.dryLevel - L) * ld.levelRelease;
    if (ld.dryLevel > 0.00316f) {
        const double lc = ld.loudCoeff;
        ld.wetPower += lc * (static_cast<double>(Pw) - ld.wetPower);
        ld.dryPower += lc * (static_cast<double>(Pd) - ld.dryPower);
        if (ld.wetPower > 1e-12 && ld.dryPower > 1e-12)
            ld.loudnessDelta = Math::powerRatioDb(ld.wetPower / ld.dryPower);
    }

    float G;
    if (t.autoGain) {
        const float tg = clampSignal(-ld.loudnessDelta, -40.0f, 40.0f);
        ld.gainState = tg + (ld.gainState - tg) * ld.gainCoeff;
        G = Math::pow10(0.05f * ld.gainState);
    } else {
        ld.gainState = ld.gainState * ld.gainCoeff;
        G = Math::pow10(0.05f * (ld.gainState + h.trimDb));
    }
    for (int c = 0; c < nch; ++c)
        x[c] = w[c] * G;
}

void TolvaDSP::markBrokenBlock(float* const* out, int channels, int frames) const noexcept {
    if (frames <= 0 || stateFinite()) return;
    const int nch = std::clamp(channels, 0, 2);
    for (int c = 0; c < nch; ++c)
        std::fill(out[c], out[c] + frames, std::numeric_limits<float>::quiet_NaN());
}

void TolvaDSP::process(const float* const* in, float* const* out, int channels, int frames,
                       const TolvaParams& p) noexcept {
    if (widener.sideDelay.empty()) {
        // Never prepared: nothing is sized or designed yet, so the block is silence.
        for (int c = 0; c < std::clamp(channels, 0, 2); ++c)
            std::fill(out[c], out[c] + std::max(frames, 0), 0.0f);
        return;
    }
    processOptimised(in, out, channels, frames, p, engineMath);
    markBrokenBlock(out, channels, frames);
}

} // namespace zk
