#include "dsp/TolvaDSPState.h"

#include <algorithm>
#include <cmath>

namespace zk {
namespace {

bool finite(const Biquad& b) noexcept {
    return std::isfinite(b.s1) && std::isfinite(b.s2);
}

bool finite(const HalfBandOversampler& os) noexcept {
    bool ok = std::isfinite(os.heldOdd);
    for (const AllpassChain* chain : {&os.upA, &os.upB, &os.downA, &os.downB})
        for (const AllpassSection& s : *chain)
            ok = ok && std::isfinite(s.xMem) && std::isfinite(s.yMem);
    return ok;
}

bool finite(const DcBlocker& d) noexcept {
    return std::isfinite(d.x1) && std::isfinite(d.y1);
}

bool finite(const LoudnessWeighting& w) noexcept {
    return finite(w.shelf) && finite(w.highPass);
}

template <class T> bool allFinite(const PerChannel<T>& v) noexcept {
    return finite(v[0]) && finite(v[1]);
}

void clear(PerChannel<Biquad>& v) noexcept {
    v[0].clear();
    v[1].clear();
}

} // namespace

void ControlStage::clear() noexcept {
    for (JumpSmoother* s : {&bassSm, &highSm, &widthSm, &tubeSm, &mixSm, &outputGainSm})
        s->clear();
    controlsPrimed = false;
}

bool ControlStage::finite() const noexcept {
    bool ok = true;
    for (const JumpSmoother* s : {&bassSm, &highSm, &widthSm, &tubeSm, &mixSm, &outputGainSm})
        ok = ok && std::isfinite(s->value);
    return ok;
}

void ResamplerStage::clear() noexcept {
    for (int c = 0; c < 2; ++c) {
        oversampler[c].clear();
        dcBlock[c].x1 = 0.0f;
        dcBlock[c].y1 = 0.0f;
    }
}

bool ResamplerStage::finite() const noexcept {
    return zk::finite(oversampler[0]) && zk::finite(oversampler[1]) && allFinite(dcBlock);
}

void LevelDetectorStage::clear() noexcept {
    levelEnv = 0.0f;
    detector = 0.0f;
}

bool LevelDetectorStage::finite() const noexcept {
    return std::isfinite(levelEnv) && std::isfinite(detector);
}

void MidEqStage::clear() noexcept {
    zk::clear(midEq);
}

bool MidEqStage::finite() const noexcept {
    return allFinite(midEq);
}

void BassBandStage::clear() noexcept {
    zk::clear(bassFilter);
}

bool BassBandStage::finite() const noexcept {
    return allFinite(bassFilter);
}

void HighBandStage::clear() noexcept {
    zk::clear(highFilter);
}

bool HighBandStage::finite() const noexcept {
    return allFinite(highFilter);
}

void HissHumStage::clear() noexcept {
    zk::clear(noiseLowPass);
    zk::clear(noiseHighPass);
    humPhase = 0.0;
    analogAmount.clear();
}

bool HissHumStage::finite() const noexcept {
    return allFinite(noiseLowPass) && allFinite(noiseHighPass) && std::isfinite(humPhase) &&
           std::isfinite(analogAmount.value);
}

void ChannelEndStage::clear() noexcept {
    zk::clear(subsonic1);
    zk::clear(subsonic2);
    zk::clear(topCut);
    enableSm.clear();
}

bool ChannelEndStage::finite() const noexcept {
    return allFinite(subsonic1) && allFinite(subsonic2) && allFinite(topCut) &&
           std::isfinite(enableSm.value);
}

void WidenerStage::clear() noexcept {
    sideHighPass.clear();
    sideLowPass.clear();
    std::fill(sideDelay.begin(), sideDelay.end(), 0.0f);
    sideWrite = 0;
    sideEnv = 0.0f;
    midEnv = 0.0f;
}

bool WidenerStage::finite() const noexcept {
    return zk::finite(sideHighPass) && zk::finite(sideLowPass) && std::isfinite(sideEnv) &&
           std::isfinite(midEnv);
}

void TubeStage::clear() noexcept {
    zk::clear(airShelf);
}

bool TubeStage::finite() const noexcept {
    return allFinite(airShelf);
}

void LoudnessStage::clear() noexcept {
    for (int c = 0; c < 2; ++c) {
        for (LoudnessWeighting* w : {&dryWeighting[c], &wetWeighting[c]}) {
            w->shelf.clear();
            w->highPass.clear();
        }
    }
    dryLevel = 0.0f;
    loudnessDelta = 0.0f;
    wetPower = 0.0;
    dryPower = 0.0;
    gainState = 0.0f;
}

bool LoudnessStage::finite() const noexcept {
    return allFinite(dryWeighting) && allFinite(wetWeighting) && std::isfinite(dryLevel) &&
           std::isfinite(loudnessDelta) && std::isfinite(wetPower) && std::isfinite(dryPower) &&
           std::isfinite(gainState);
}

} // namespace zk
