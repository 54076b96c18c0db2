/*
 * Runs the audio path: settings become targets, controls glide towards them once per sub-block,
 * and each input sample is upsampled into two phases that pass through the same stages. Those are
 * the level detector, hum, channel filters, widener, tube, mix and loudness-driven gain, before
 * downsampling and DC removal. Nearly all stages keep state in the engine, so the order of stages
 * and of noise draws determines the output.
 */
#include "RefEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zkref {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

float clampf(float x, float lo, float hi) {
    return std::min(std::max(x, lo), hi);
}
bool on(float flag) {
    return flag >= 0.5f;
}

// The state must not be zero, since zero maps to itself.
uint32_t xorshift(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Reads the bits as signed and scales to -1 to 1; the largest integers round up to exactly 1.
float signedUnit(uint32_t r) {
    return static_cast<float>(static_cast<int32_t>(r)) * 0x1p-31f;
}

// Goals derived from the settings, constant for one process() call.
struct Targets {
    float width, bass, high, tube, detOffset, mix, trim, enable, analog;
};

// Factors computed from the smoothed controls and held for one sub-block, which keeps the powers
// and roots out of the sample loop.
struct Held {
    float hissLevel, sideGain, tubeTrim, drive, invDrive, evenGain, bassWeight, highWeight;
    bool analogOn;
};

} // namespace

// Handles at most two channels. Sample i is read from all of them before output i is written, so
// input and output may share buffers.
void Engine::process(const float* const* in, float* const* out, int channels, int frames,
                     const Settings& p) {
    const int nch = std::min(channels, 2);
    Targets tg{};
    // Width needs two channels; in mono its target is zero.
    tg.width = (channels >= 2 && on(p.widthOn)) ? clampf(p.width, 0.0f, 6.0f) / 6.0f : 0.0f;
    tg.bass = clampf(p.bass, 0.0f, 6.0f) / 6.0f;
    tg.high = clampf(p.high, 0.0f, 6.0f) / 6.0f;
    tg.tube = std::max(p.tube, 0.0f) < 10.0f ? std::max(p.tube, 0.0f) * 0.1f : 1.0f;
    // Each unit of sensitivity lowers the detector's threshold by 10 dB, up to 60 dB.
    tg.detOffset =
        std::max(p.sensitivity, 0.0f) < 6.0f ? 10.0f * std::max(p.sensitivity, 0.0f) : 60.0f;
    tg.mix = clampf(p.mix, 0.0f, 100.0f) * 0.01f;
    tg.trim = clampf(p.outputGain, -12.0f, 12.0f);
    tg.enable = on(p.enabled) ? 1.0f : 0.0f;
    tg.analog = on(p.analogNoise) ? 1.0f : 0.0f;

    const float q = clampf(p.highTune, 1.0f, 8.0f);
    const float col = clampf(p.highColor, 0.0f, 100.0f);
    // Packs the rounded settings into one integer, so tiny movements do not trigger a redesign;
    // tube, for instance, counts in steps of 0.2. The default settings give 104200000.
    const int64_t key = static_cast<int64_t>(p.bassMode) * 100000000 +
                        static_cast<int64_t>(std::lround(100.0f * q)) * 10000 +
                        static_cast<int64_t>(std::lround(100.0f * (0.01f * col))) * 100 +
                        static_cast<int64_t>(std::lround(50.0f * tg.tube));
    if (key != designKey || std::fabs(p.midGain - lastMidGain) > 0.01f ||
        std::fabs(p.midFreq - lastMidFreq) > 0.5f) {
        design(p);
        designKey = key;
        lastMidGain = p.midGain;
        lastMidFreq = p.midFreq;
    }
    // After clear() the controls start at their targets instead of gliding from old values.
    // analogAmount is not included and fades in from zero.
    if (!controlsPrimed) {
        bassSm = tg.bass;
        highSm = tg.high;
        widthSm = tg.width;
        tubeSm = tg.tube;
        mixSm = tg.mix;
        outputGainSm = tg.trim;
        controlsPrimed = true;
    }
    // Comes after design and priming, so a call with no frames still applies the settings.
    if (frames <= 0) return;

    const int N = static_cast<int>(sideDelay.size());
    // Sub-blocks restart with each call, and a short last one still takes a full control step: 48
    // frames move the controls twice, as 64 would.
    for (int start = 0; start < frames; start += 32) {
        const int end = std::min(frames, start + 32);
        const float k = controlCoeff;
        bassSm = bassSm + k * (tg.bass - bassSm);
        highSm = highSm + k * (tg.high - highSm);
        widthSm = widthSm + k * (tg.width - widthSm);
        tubeSm = tubeSm + k * (tg.tube - tubeSm);
        mixSm = mixSm + k * (tg.mix - mixSm);
        outputGainSm = outputGainSm + k * (tg.trim - outputGainSm);
        analogAmount = analogAmount + k * (tg.analog - analogAmount);
        Held h{};
        h.hissLevel = (std::pow(highSm, 1.4f) + 0.06f) * 0.000115f;
        h.sideGain = std::pow(widthSm, 2.6f) * 2.05f;
        // Lowers the level by up to 1 dB at full tube.
        h.tubeTrim = std::pow(10.0f, -0.05f * tubeSm);
        // The constant term keeps the drive above zero, so its reciprocal is finite: about 0.386
        // at no tube and 0.795 at full tube.
        h.drive = std::sqrt(3.0f * (0.138f * tubeSm * tubeSm + (0.023f * tubeSm + 0.0497f)));
        h.invDrive = 1.0f / h.drive;
        h.evenGain = tubeSm * 0.0211f * 10.0f + 0.0144f;
        h.bassWeight = bassGain * (bassSm * bassSm);
        h.highWeight = highGain * (highSm * highSm);
        // Once the analog amount has faded below this level, the hum phase and the noise
        // generators stand still.
        h.analogOn = analogAmount > 0.0001f;

        for (int i = start; i < end; ++i) {
            float os[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}}; // [phase][channel]
            for (int c = 0; c < nch; ++c)
                rs[c].up(in[c][i], os[0][c], os[1][c]);
            for (int ph = 0; ph < 2; ++ph) {
                float* x = os[ph];
                // d keeps the dry signal for the enable fade, the mix and the loudness comparison,
                // while w is changed stage by stage.
                float d[2] = {x[0], x[1]};
                float w[2] = {x[0], x[1]};
                // Level detector.
                float pk = 0.0f;
                // The louder channel drives a single shared detector, so both channels get the
                // same high boost.
                for (int c = 0; c < nch; ++c)
                    pk = std::max(pk, x[c] * x[c]);
                levelEnv = levelEnv + envCoeff * (pk - levelEnv);
                // Maps a 12 dB range onto 0 to 1. With sensitivity 6 it opens from -66 dB to -54
                // dB; with 0, from -6 dB to +6 dB. The floor of 1e-12 avoids the logarithm of
                // zero.
                const float target = clampf(
                    (10.0f * std::log10(std::max(1e-12f, 2.0f * levelEnv)) + tg.detOffset + 6.0f) /
                        12.0f,
                    0.0f, 1.0f);
                // Rises with a time constant of 5 ms and falls with 150 ms.
                const float kd = target > detector ? attackCoeff : releaseCoeff;
                detector = detector + kd * (target - detector);
                // Hum.
                float h1 = 0.0f;
                float h2 = 0.0f;
                if (h.analogOn) {
                    humPhase += humStep;
                    // One subtraction is enough because the step is far below a full turn. The
                    // tripled phase also stays continuous, as it jumps by three whole turns.
                    if (humPhase > kTwoPi) humPhase -= kTwoPi;
                    // "sine times analogAmount times constant", left to right.
                    h1 = static_cast<float>(std::sin(humPhase)) * analogAmount * 3.4e-7f;
                    h2 =
                        static_cast<float>(std::sin(3.0 * humPhase + 0.7)) * analogAmount * 6.3e-7f;
                }
                enableSm = enableSm + enableCoeff * (tg.enable - enableSm);
                // Channel stage.
                for (int c = 0; c < nch; ++c) {
                    // Hum joins after the mid filter, so the bass and high filters process it too.
                    const float m = midEq[c].step(w[c]) + h1;
                    const float lo = bassFilter[c].step(m);
                    const float hi = highFilter[c].step(m);
                    float hiss = 0.0f;
                    if (h.analogOn) {
                        // Two draws per channel here and one in the tube stage advance the same
                        // generator. Adding, removing or reordering draws changes all the noise
                        // that follows.
                        const uint32_t r1 = xorshift(noiseState[c]);
                        const uint32_t r2 = xorshift(r1);
                        noiseState[c] = r2;
                        const float ra = signedUnit(r1);
                        const float rb = signedUnit(r2);
                        const float f = noiseLowPass[c].step(noiseHighPass[c].step(ra));
                        hiss = analogAmount * (2.7e-6f * rb + h.hissLevel * (0.03f * ra + f) + h2);
                    }
                    // The detector scales just the high path, so added highs follow the signal
                    // level while bass follows its control alone.
                    const float s = lo * h.bassWeight + m + hi * (h.highWeight * detector) + hiss;
                    const float z = topCut[c].step(subsonic2[c].step(subsonic1[c].step(s)));
                    // Fades between the dry and filtered signal. Disabling bypasses this stage
                    // alone; the widener, tube, mix and gain still run.
                    w[c] = d[c] + (z - d[c]) * enableSm;
                }
                // Widener.
                if (channels >= 2) {
                    const float S = (w[0] - w[1]) * 0.5f;
                    const float M = (w[0] + w[1]) * 0.5f;
                    const float Sf = sideLowPass.step(sideHighPass.step(S));
                    sideEnv += sideEnvCoeff * (std::fabs(Sf) - sideEnv);
                    midEnv += sideEnvCoeff * (std::fabs(M) - midEnv);
                    // The side's share of the total, weighted by envelope. The small constant
                    // makes silence give 0 instead of 0 / 0.
                    const float ratio =
                        clampf(sideEnv / (0.3f * midEnv + sideEnv + 1e-6f), 0.0f, 1.0f);
                    // 9 ms for a mono-like signal, approaching 13 ms for a side-heavy one: 864 to
                    // 1248 samples at 96 kHz.
                    const float delay = (0.004f * ratio + 0.009f) * osRate;
                    sideDelay[static_cast<size_t>(sideWrite)] = Sf;
                    float pos = static_cast<float>(sideWrite) - delay;
                    // Wraps into the ring: with N = 2884, write index 100 and a delay of 864, -764
                    // becomes 2120.
                    while (pos < 0.0f)
                        pos += static_cast<float>(N);
                    int i0 = static_cast<int>(pos);
                    float fr = pos - static_cast<float>(i0);
                    if (i0 >= N) { // the wrapped position rounded up to the length: index 0
                        i0 = 0;
                        fr = 0.0f;
                    }
                    const float a = sideDelay[static_cast<size_t>(i0)];
                    const float b = sideDelay[static_cast<size_t>((i0 + 1) % N)];
                    const float v = a + (b - a) * fr;
                    sideWrite = (sideWrite + 1) % N;
                    const float extra = (0.95f * S + 0.45f * v) * h.sideGain;
                    // The extra part enters the channels with opposite signs, so their sum, and
                    // with it the mono signal, does not change with width.
                    w[0] = M + S + extra;
                    w[1] = M - S - extra;
                }
                // Tube stage.
                for (int c = 0; c < nch; ++c) {
                    float u = w[c];
                    if (h.analogOn) {
                        const uint32_t r3 = xorshift(noiseState[c]);
                        noiseState[c] = r3;
                        // Left to right, as the noise term is written.
                        u = u + signedUnit(r3) * analogAmount * 0.927f * 7.2e-6f;
                    }
                    // Close to u for small input. Its square adds an asymmetric part with even
                    // harmonics and an offset, which the DC blocker after downsampling removes.
                    const float t2 = 2.0f * std::tanh(0.5f * u);
                    // The reciprocal of the drive is held per sub-block: the division by the
                    // drive is a multiplication by it.
                    const float y = std::tanh(h.drive * u) * h.invDrive + h.evenGain * (t2 * t2);
                    w[c] = airShelf[c].step(y) * h.tubeTrim;
                }
                // Mix.
                for (int c = 0; c < nch; ++c)
                    w[c] = d[c] + (w[c] - d[c]) * mixSm;
                // Loudness.
                float Pw = 0.0f;
                float Pd = 0.0f;
                for (int c = 0; c < nch; ++c) {
                    // The weighting filters run at each sample, even while the gate below is
                    // closed, so their state is current when it opens.
                    const float kw = wetHighPass[c].step(wetShelf[c].step(w[c]));
                    const float kdry = dryHighPass[c].step(dryShelf[c].step(d[c]));
                    Pw += kw * kw;
                    Pd += kdry * kdry;
                }
                const float L = std::sqrt(Pd);
                // Follows rises at once and falls with a time constant of 0.3 s.
                if (L > dryLevel)
                    dryLevel = L;
                else
                    dryLevel = L + (dryLevel - L) * levelRelease;
                // The gate is about -50 dB. Below it the powers and the last difference are held,
                // so the gain does not drift during silence.
                if (dryLevel > 0.00316f) {
                    wetPower +=
                        static_cast<double>(loudCoeff) * (static_cast<double>(Pw) - wetPower);
                    dryPower +=
                        static_cast<double>(loudCoeff) * (static_cast<double>(Pd) - dryPower);
                    if (wetPower > 1e-12 && dryPower > 1e-12)
                        loudnessDelta = static_cast<float>(10.0 * std::log10(wetPower / dryPower));
                }
                // Output gain.
                float G = 1.0f;
                // Steers towards the opposite of the measured difference: a wet signal 6 dB louder
                // leads to a gain of about 0.5. Manual trim has no effect in this mode.
                if (on(p.autoGain)) {
                    const float t = clampf(-loudnessDelta, -40.0f, 40.0f);
                    gainState = t + (gainState - t) * gainCoeff;
                    G = std::pow(10.0f, 0.05f * gainState);
                } else {
                    // With auto gain off, the old correction fades out while the smoothed manual
                    // trim applies, which avoids a jump.
                    gainState = gainState * gainCoeff;
                    G = std::pow(10.0f, 0.05f * (gainState + outputGainSm));
                }
                // Applied after the loudness measurement, so the gain does not feed back into its
                // own control.
                for (int c = 0; c < nch; ++c)
                    x[c] = w[c] * G;
            }
            for (int c = 0; c < nch; ++c) {
                const float y = rs[c].down(os[0][c], os[1][c]);
                // First-order DC blocker: the change in input plus the slightly reduced previous
                // output.
                const float v = dcR[c] * dcY1[c] + (y - dcX1[c]);
                dcX1[c] = y;
                dcY1[c] = v;
                out[c][i] = v;
            }
        }
    }
}

} // namespace zkref
