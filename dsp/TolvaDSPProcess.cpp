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
    if (key != designKey || std::fabs(p.midGain - lastMidGain) > 0.01f ||
        std::fabs(p.midFreq - lastMidFreq) > 0.5f) {
        design(p);
        designKey = key;
        lastMidGain = p.midGain;
        lastMidFreq = p.midFreq;
    }
    if (!controlsPrimed) {
        bassSm = t.bass;
        highSm = t.high;
        widthSm = t.width;
        tubeSm = t.tube;
        mixSm = t.mix;
        outputGainSm = t.trim;
        controlsPrimed = true;
    }
    return t;
}

TolvaHeld TolvaDSP::stepControls(const TolvaTargets& t) noexcept {
    const float k = controlCoeff;
    bassSm = bassSm + k * (t.bass - bassSm);
    highSm = highSm + k * (t.high - highSm);
    widthSm = widthSm + k * (t.width - widthSm);
    tubeSm = tubeSm + k * (t.tube - tubeSm);
    mixSm = mixSm + k * (t.mix - mixSm);
    outputGainSm = outputGainSm + k * (t.trim - outputGainSm);
    analogAmount = analogAmount + k * (t.analog - analogAmount);

    TolvaHeld h;
    h.hissLevel = (std::pow(highSm, 1.4f) + 0.06f) * 0.000115f;
    h.sideGain = std::pow(widthSm, 2.6f) * 2.05f;
    h.tubeTrim = std::pow(10.0f, -0.05f * tubeSm);
    h.drive = std::sqrt(3.0f * (0.138f * tubeSm * tubeSm + (0.023f * tubeSm + 0.0497f)));
    h.invDrive = 1.0f / h.drive;
    h.evenGain = tubeSm * 0.0211f * 10.0f + 0.0144f;
    h.bassWeight = bassGain * (bassSm * bassSm);
    h.highWeight = highGain * (highSm * highSm);
    h.analogOn = analogAmount > 0.0001f;
    return h;
}

void TolvaDSP::processReference(const float* const* in, float* const* out, int channels, int frames,
                                const TolvaParams& p) noexcept {
    processScalar<LibraryMath>(in, out, channels, frames, p);
}

void TolvaDSP::processOptimised(const float* const* in, float* const* out, int channels, int frames,
                                const TolvaParams& p, EngineMath math) noexcept {
    const bool stereo = std::clamp(channels, 0, 2) == 2;
    if (math == EngineMath::fast) {
        if (stereo)
            processStereo<FastMath>(in, out, channels, frames, p);
        else
            processScalar<FastMath>(in, out, channels, frames, p);
    } else {
        if (stereo)
            processStereo<LibraryMath>(in, out, channels, frames, p);
        else
            processScalar<LibraryMath>(in, out, channels, frames, p);
    }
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
                oversampler[c].upsample(in[c][i], first[c], second[c]);
            scalarStep<Math>(first, nch, channels, t, h);
            scalarStep<Math>(second, nch, channels, t, h);
            for (int c = 0; c < nch; ++c) {
                const float y = oversampler[c].downsample(first[c], second[c]);
                DcBlocker& d = dcBlock[c];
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
    float pk = 0.0f;
    for (int c = 0; c < nch; ++c)
        pk = std::max(pk, x[c] * x[c]);
    levelEnv = levelEnv + envCoeff * (pk - levelEnv);
    const float target = clampSignal(
        (10.0f * Math::log10(std::max(1e-12f, 2.0f * levelEnv)) + t.detOffset + 6.0f) / 12.0f, 0.0f,
        1.0f);
    detector = detector + (target > detector ? attackCoeff : releaseCoeff) * (target - detector);

    // Hum at 50 and 150 Hz.
    float h1 = 0.0f;
    float h2 = 0.0f;
    if (h.analogOn) {
        humPhase += humStep;
        if (humPhase > twoPi) humPhase -= twoPi;
        float s1, s3;
        Math::hum(humPhase, s1, s3);
        h1 = s1 * analogAmount * 3.4e-7f;
        h2 = s3 * analogAmount * 6.3e-7f;
    }

    enableSm = enableSm + enableCoeff * (t.enable - enableSm);

    for (int c = 0; c < nch; ++c) {
        const float m = midEq[c].processSample(w[c]) + h1;
        const float lo = bassFilter[c].processSample(m);
        const float hi = highFilter[c].processSample(m);
        float hiss = 0.0f;
        if (h.analogOn) {
            const uint32_t r1 = xorshift32(noiseState[c]);
            const uint32_t r2 = xorshift32(r1);
            noiseState[c] = r2;
            const float ra = noiseSample(r1);
            const float rb = noiseSample(r2);
            const float f = noiseLowPass[c].processSample(noiseHighPass[c].processSample(ra));
            hiss = analogAmount * (2.7e-6f * rb + h.hissLevel * (0.03f * ra + f) + h2);
        }
        const float s = lo * h.bassWeight + m + hi * (h.highWeight * detector) + hiss;
        const float z =
            topCut[c].processSample(subsonic2[c].processSample(subsonic1[c].processSample(s)));
        w[c] = d[c] + (z - d[c]) * enableSm;
    }

    if (channels >= 2) {
        const float S = (w[0] - w[1]) * 0.5f;
        const float M = (w[0] + w[1]) * 0.5f;
        const float Sf = sideLowPass.processSample(sideHighPass.processSample(S));
        sideEnv += sideEnvCoeff * (std::fabs(Sf) - sideEnv);
        midEnv += sideEnvCoeff * (std::fabs(M) - midEnv);
        const float ratio = clampSignal(sideEnv / (0.3f * midEnv + sideEnv + 1e-6f), 0.0f, 1.0f);
        const float delay = (0.004f * ratio + 0.009f) * osRate;
        const int32_t len = static_cast<int32_t>(sideDelay.size());
        sideDelay[static_cast<size_t>(sideWrite)] = Sf;
        const float v = readSideDelay(sideDelay.data(), len, sideWrite, delay);
        sideWrite = sideWrite + 1 >= len ? 0 : sideWrite + 1;
        const float extra = (0.95f * S + 0.45f * v) * h.sideGain;
        w[0] = M + S + extra;
        w[1] = M - S - extra;
    }

    for (int c = 0; c < nch; ++c) {
        float u = w[c];
        if (h.analogOn) {
            const uint32_t r3 = xorshift32(noiseState[c]);
            noiseState[c] = r3;
            u += noiseSample(r3) * analogAmount * 0.927f * 7.2e-6f;
        }
        const float e = 2.0f * Math::tanh(0.5f * u);
        const float y = Math::tanh(h.drive * u) * h.invDrive + h.evenGain * (e * e);
        w[c] = airShelf[c].processSample(y) * h.tubeTrim;
    }

    for (int c = 0; c < nch; ++c)
        w[c] = d[c] + (w[c] - d[c]) * mixSm;

    // Loudness of processed and dry signal, gated on the dry level.
    float Pw = 0.0f;
    float Pd = 0.0f;
    for (int c = 0; c < nch; ++c) {
        const float kw =
            wetWeighting[c].highPass.processSample(wetWeighting[c].shelf.processSample(w[c]));
        const float kd =
            dryWeighting[c].highPass.processSample(dryWeighting[c].shelf.processSample(d[c]));
        Pw += kw * kw;
        Pd += kd * kd;
    }
    const float L = std::sqrt(Pd);
    dryLevel = L > dryLevel ? L : L + (dryLevel - L) * levelRelease;
    if (dryLevel > 0.00316f) {
        const double lc = loudCoeff;
        wetPower += lc * (static_cast<double>(Pw) - wetPower);
        dryPower += lc * (static_cast<double>(Pd) - dryPower);
        if (wetPower > 1e-12 && dryPower > 1e-12)
            loudnessDelta = Math::powerRatioDb(wetPower / dryPower);
    }

    float G;
    if (t.autoGain) {
        const float tg = clampSignal(-loudnessDelta, -40.0f, 40.0f);
        gainState = tg + (gainState - tg) * gainCoeff;
        G = Math::pow10(0.05f * gainState);
    } else {
        gainState = gainState * gainCoeff;
        G = Math::pow10(0.05f * (gainState + outputGainSm));
    }
    for (int c = 0; c < nch; ++c)
        x[c] = w[c] * G;
}

bool TolvaDSP::stateFinite() const noexcept {
    return std::isfinite(levelEnv) && std::isfinite(detector) && std::isfinite(sideEnv) &&
           std::isfinite(midEnv) && std::isfinite(dryLevel) && std::isfinite(loudnessDelta) &&
           std::isfinite(gainState) && std::isfinite(wetPower) && std::isfinite(dryPower);
}

void TolvaDSP::markBrokenBlock(float* const* out, int channels, int frames) const noexcept {
    if (frames <= 0 || stateFinite()) return;
    const int nch = std::clamp(channels, 0, 2);
    for (int c = 0; c < nch; ++c)
        std::fill(out[c], out[c] + frames, std::numeric_limits<float>::quiet_NaN());
}

void TolvaDSP::process(const float* const* in, float* const* out, int channels, int frames,
                       const TolvaParams& p) noexcept {
    if (sideDelay.empty()) {
        // Never prepared: nothing is sized or designed yet, so the block is silence.
        for (int c = 0; c < std::clamp(channels, 0, 2); ++c)
            std::fill(out[c], out[c] + std::max(frames, 0), 0.0f);
        return;
    }
    processOptimised(in, out, channels, frames, p, engineMath);
    markBrokenBlock(out, channels, frames);
}

} // namespace zk
