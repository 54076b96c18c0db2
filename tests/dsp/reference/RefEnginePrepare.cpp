/*
 * Sets up everything that depends on the sample rate alone: delay length, fixed filters, hum step
 * and smoothing coefficients. Most of it uses the doubled rate, because most of the audio path
 * runs there. The filters that depend on settings are left to the first process() call, which
 * clear() forces by invalidating the design key.
 */
#include "RefEngine.h"

#include <algorithm>
#include <cmath>

namespace zkref {
namespace {

// Corners stay below the oversampled Nyquist frequency at low host rates.
double corner(double f, float osRate) {
    // At a host rate of 22050 Hz, osRate is 44100 and the 28 kHz top cut moves to 19845 Hz.
    return std::min(f, 0.45 * static_cast<double>(osRate));
}

} // namespace

void Engine::prepare(float rate) {
    sampleRate = rate;
    osRate = 2.0f * sampleRate;
    // Room for 30 ms plus a margin, 2884 samples at 96 kHz; the widener reads back at most 13 ms,
    // or 1248 samples.
    sideDelay.assign(static_cast<size_t>(static_cast<int>(osRate * 0.03f) + 4), 0.0f);
    sideWrite = 0;
    for (int c = 0; c < 2; ++c) {
        // A corner of about 3 Hz at the host rate, because the DC blocker runs after downsampling.
        dcR[c] = 1.0f - 18.849556f / sampleRate;
        const double fs = osRate;
        highPass1(subsonic1[c], corner(17.7, osRate), fs);
        highPass1(subsonic2[c], corner(17.7, osRate), fs);
        lowPass1(topCut[c], corner(28000.0, osRate), fs);
        lowPass1(noiseLowPass[c], corner(900.0, osRate), fs);
        highPass1(noiseHighPass[c], corner(200.0, osRate), fs);
        const Proto shelf{1.5848931924611136, 21013.05673349919, 140441404.36079165, 1.0,
                          16691.264261281587, 140441404.36079165};
        const Proto hp{1.0, 0.0, 0.0, 1.0, 477.5220833456485, 57006.835020692124};
        // Dry and wet get identical weighting filters, so their power ratio reflects the
        // processing and not the measurement.
        matched(dryShelf[c], shelf, fs, 1681.0);
        matched(wetShelf[c], shelf, fs, 1681.0);
        matched(dryHighPass[c], hp, fs, 38.0);
        matched(wetHighPass[c], hp, fs, 38.0);
    }
    highPass1(sideHighPass, corner(200.0, osRate), osRate);
    lowPass1(sideLowPass, corner(9000.0, osRate), osRate);
    // 2 pi times 50 Hz, as radians per oversampled sample.
    humStep = 314.1592653589793 / static_cast<double>(osRate);
    const float H = osRate;
    // Coefficients of the form 1 - exp are the share moved towards a target per step; levelRelease
    // and gainCoeff are the share of the old value that is kept.
    envCoeff = 1.0f - std::exp(-1.0f / (0.01f * H));
    attackCoeff = 1.0f - std::exp(-1.0f / (0.005f * H));
    releaseCoeff = 1.0f - std::exp(-1.0f / (0.15f * H));
    sideEnvCoeff = 1.0f - std::exp(-1.0f / (0.5f * H));
    enableCoeff = 1.0f - std::exp(-1.0f / (0.02f * H));
    loudCoeff = 1.0f - std::exp(-1.0f / (1.2f * H));
    levelRelease = std::exp(-1.0f / (0.3f * H));
    gainCoeff = std::exp(-1.0f / (0.08f * H));
    // Controls move once per 32 host samples, so the step rate is sampleRate / 32. At 48 kHz that
    // is 1500 steps per second and a coefficient of about 0.022.
    controlCoeff = 1.0f - std::exp(-1.0f / (0.03125f * sampleRate * 0.03f));
    clear();
}

// Resets signal state but keeps the coefficients and the noise generators' positions. Smoothed
// controls are reloaded by the next process() call because controlsPrimed is false.
void Engine::clear() {
    for (int c = 0; c < 2; ++c) {
        for (Section* s : {&midEq[c], &bassFilter[c], &highFilter[c], &airShelf[c], &subsonic1[c],
                           &subsonic2[c], &topCut[c], &noiseLowPass[c], &noiseHighPass[c],
                           &dryShelf[c], &dryHighPass[c], &wetShelf[c], &wetHighPass[c]})
            s->clear();
        rs[c].clear();
        dcX1[c] = dcY1[c] = 0.0f;
    }
    sideHighPass.clear();
    sideLowPass.clear();
    std::fill(sideDelay.begin(), sideDelay.end(), 0.0f);
    sideWrite = 0;
    humPhase = 0.0;
    analogAmount = 0.0f;
    levelEnv = detector = sideEnv = midEnv = 0.0f;
    dryLevel = 0.0f;
    loudnessDelta = 0.0f;
    wetPower = dryPower = 0.0;
    gainState = 0.0f;
    enableSm = 1.0f;
    controlsPrimed = false;
    designKey = -1;
}

} // namespace zkref
