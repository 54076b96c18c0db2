// Engine preparation: sizing for a host rate, the fixed filters, the time constants, and the
// clearing of the signal state.

#include "dsp/TolvaDSP.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zk {

void TolvaDSP::prepare(float rate) {
    sampleRate = rate;
    osRate = 2.0f * sampleRate;

    // 30 ms of side delay plus a few samples: the 13 ms maximum read always fits.
    const float lineSeconds = osRate * 0.03f;
    const int lineLen = (lineSeconds > 0.0f ? static_cast<int>(lineSeconds) : 0) + 4;
    sideDelay.assign(static_cast<size_t>(lineLen), 0.0f);
    sideWrite = 0;

    for (DcBlocker& d : dcBlock)
        d.r = 1.0f - 18.849556f / sampleRate;

    // First-order sections at the oversampled rate. Their corners are kept below 0.45 of that
    // rate, so the 28 kHz and 9 kHz low-passes stay stable low-passes at low host rates.
    const double fs = osRate;
    for (int c = 0; c < 2; ++c) {
        subsonic1[c].designHighPass1(17.7, fs);
        subsonic2[c].designHighPass1(17.7, fs);
        topCut[c].designLowPass1(28000.0, fs);
        noiseLowPass[c].designLowPass1(900.0, fs);
        noiseHighPass[c].designHighPass1(200.0, fs);
    }
    sideHighPass.designHighPass1(200.0, fs);
    sideLowPass.designLowPass1(9000.0, fs);

    humStep = 314.1592653589793 / fs;

    const Analog2 shelfProto{1.5848931924611136, 21013.05673349919, 140441404.36079165, 1.0,
                             16691.264261281587, 140441404.36079165};
    const Analog2 highPassProto{1.0, 0.0, 0.0, 1.0, 477.5220833456485, 57006.835020692124};
    const BiquadCoeffs shelf = matchedCoeffs(shelfProto, fs, 1681.0);
    const BiquadCoeffs highPass = matchedCoeffs(highPassProto, fs, 38.0);
    for (int c = 0; c < 2; ++c) {
        for (LoudnessWeighting* lw : {&dryWeighting[c], &wetWeighting[c]}) {
            lw->shelf.setCoeffs(shelf);
            lw->highPass.setCoeffs(highPass);
        }
    }

    const float H = osRate;
    envCoeff = 1.0f - std::exp(-1.0f / (0.01f * H));
    attackCoeff = 1.0f - std::exp(-1.0f / (0.005f * H));
    releaseCoeff = 1.0f - std::exp(-1.0f / (0.15f * H));
    sideEnvCoeff = 1.0f - std::exp(-1.0f / (0.5f * H));
    enableCoeff = 1.0f - std::exp(-1.0f / (0.02f * H));
    loudCoeff = 1.0f - std::exp(-1.0f / (1.2f * H));
    levelRelease = std::exp(-1.0f / (0.3f * H));
    gainCoeff = std::exp(-1.0f / (0.08f * H));
    // Stepped once per 32 host samples: 30 ms at the host rate.
    controlCoeff = 1.0f - std::exp(-1.0f / (0.03125f * sampleRate * 0.03f));

    clearState();
}

void TolvaDSP::clearState() noexcept {
    for (int c = 0; c < 2; ++c) {
        for (Biquad* b :
             {&midEq[c], &bassFilter[c], &highFilter[c], &airShelf[c], &subsonic1[c], &subsonic2[c],
              &topCut[c], &noiseLowPass[c], &noiseHighPass[c], &dryWeighting[c].shelf,
              &dryWeighting[c].highPass, &wetWeighting[c].shelf, &wetWeighting[c].highPass})
            b->clear();
        oversampler[c].clear();
        dcBlock[c].x1 = 0.0f;
        dcBlock[c].y1 = 0.0f;
    }
    sideHighPass.clear();
    sideLowPass.clear();
    std::fill(sideDelay.begin(), sideDelay.end(), 0.0f);
    sideWrite = 0;
    humPhase = 0.0;
    analogAmount = 0.0f;
    levelEnv = 0.0f;
    detector = 0.0f;
    sideEnv = 0.0f;
    midEnv = 0.0f;
    dryLevel = 0.0f;
    loudnessDelta = 0.0f;
    wetPower = 0.0;
    dryPower = 0.0;
    gainState = 0.0f;
    enableSm = 1.0f;
    controlsPrimed = false;
    designKey = -1;
}

} // namespace zk
