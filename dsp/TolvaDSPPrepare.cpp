// Engine preparation: sizing for a host rate, the fixed filters, the time constants, and the
// clearing of the signal state.

#include "dsp/TolvaDSP.h"

#include <cmath>
#include <initializer_list>

namespace zk {

void TolvaDSP::prepare(float rate) {
    sampleRate = rate;
    osRate = 2.0f * sampleRate;
    lanes = detectSimdLanes();

    // 30 ms of side delay plus a few samples: the 13 ms maximum read always fits.
    const float lineSeconds = osRate * 0.03f;
    const int lineLen = (lineSeconds > 0.0f ? static_cast<int>(lineSeconds) : 0) + 4;
    widener.sideDelay.assign(static_cast<size_t>(lineLen), 0.0f);
    widener.sideWrite = 0;

    for (DcBlocker& d : resampling.dcBlock)
        d.r = 1.0f - 18.849556f / sampleRate;

    // First-order sections at the oversampled rate. Their corners are kept below 0.45 of that
    // rate, so the 28 kHz and 9 kHz low-passes stay stable low-passes at low host rates.
    const double fs = osRate;
    for (int c = 0; c < 2; ++c) {
        channelEnd.subsonic1[c].designHighPass1(17.7, fs);
        channelEnd.subsonic2[c].designHighPass1(17.7, fs);
        channelEnd.topCut[c].designLowPass1(28000.0, fs);
        hissHum.noiseLowPass[c].designLowPass1(900.0, fs);
        hissHum.noiseHighPass[c].designHighPass1(200.0, fs);
    }
    widener.sideHighPass.designHighPass1(200.0, fs);
    widener.sideLowPass.designLowPass1(9000.0, fs);

    hissHum.humStep = 314.1592653589793 / fs;

    const Analog2 shelfProto{1.5848931924611136, 21013.05673349919, 140441404.36079165, 1.0,
                             16691.264261281587, 140441404.36079165};
    const Analog2 highPassProto{1.0, 0.0, 0.0, 1.0, 477.5220833456485, 57006.835020692124};
    const BiquadCoeffs shelf = matchedCoeffs(shelfProto, fs, 1681.0);
    const BiquadCoeffs highPass = matchedCoeffs(highPassProto, fs, 38.0);
    for (int c = 0; c < 2; ++c) {
        for (LoudnessWeighting* lw : {&loudness.dryWeighting[c], &loudness.wetWeighting[c]}) {
            lw->shelf.setCoeffs(shelf);
            lw->highPass.setCoeffs(highPass);
        }
    }

    const float H = osRate;
    level.envCoeff = 1.0f - std::exp(-1.0f / (0.01f * H));
    level.attackCoeff = 1.0f - std::exp(-1.0f / (0.005f * H));
    level.releaseCoeff = 1.0f - std::exp(-1.0f / (0.15f * H));
    widener.sideEnvCoeff = 1.0f - std::exp(-1.0f / (0.5f * H));
    channelEnd.enableCoeff = 1.0f - std::exp(-1.0f / (0.02f * H));
    loudness.loudCoeff = 1.0f - std::exp(-1.0f / (1.2f * H));
    loudness.levelRelease = std::exp(-1.0f / (0.3f * H));
    loudness.gainCoeff = std::exp(-1.0f / (0.08f * H));
    // Stepped once per 32 host samples: 30 ms at the host rate.
    controls.controlCoeff = 1.0f - std::exp(-1.0f / (0.03125f * sampleRate * 0.03f));

    clearState();
}

void TolvaDSP::clearState() noexcept {
    controls.clear();
    resampling.clear();
    level.clear();
    mid.clear();
    bassBand.clear();
    highBand.clear();
    hissHum.clear();
    channelEnd.clear();
    widener.clear();
    tube.clear();
    loudness.clear();
    designMemo.designKey = -1;
}

bool TolvaDSP::stateFinite() const noexcept {
    return controls.finite() && resampling.finite() && level.finite() && mid.finite() &&
           bassBand.finite() && highBand.finite() && hissHum.finite() && channelEnd.finite() &&
           widener.finite() && tube.finite() && loudness.finite();
}

} // namespace zk
