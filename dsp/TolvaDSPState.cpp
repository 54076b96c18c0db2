#include "dsp/TolvaDSPState.h"

#include <algorithm>

namespace zk {
namespace {

// x - x is 0 for every finite x and not a number for an infinity or a NaN, and a sum with a NaN
// term is a NaN: a sum of such differences is 0 exactly when every value is finite. Summed two
// doubles or four floats at a time and tested once, the check that follows every block runs
// without a branch per value.
typedef double Doubles __attribute__((vector_size(16)));
typedef float Floats __attribute__((vector_size(16)));

Doubles spread(Doubles v) noexcept {
    return v - v;
}
Doubles spread(double a, double b) noexcept {
    return spread(Doubles{a, b});
}
Doubles spread(float a, float b) noexcept {
    return spread(Doubles{a, b});
}
Doubles spread(const Biquad& b) noexcept {
    return spread(b.s1, b.s2);
}
Doubles spread(const LoudnessWeighting& w) noexcept {
    return spread(w.shelf) + spread(w.highPass);
}
Doubles spread(const DcBlocker& d) noexcept {
    return spread(d.x1, d.y1);
}
template <class T> Doubles spread(const PerChannel<T>& v) noexcept {
    return spread(v[0]) + spread(v[1]);
}
Doubles spread(const HalfBandOversampler& os) noexcept {
    static_assert(sizeof(AllpassChain) == 3 * sizeof(Floats));
    Floats sum = Floats{os.heldOdd, 0.0f, 0.0f, 0.0f} - Floats{os.heldOdd, 0.0f, 0.0f, 0.0f};
    for (const AllpassChain* chain : {&os.upA, &os.upB, &os.downA, &os.downB}) {
        Floats v[3];
        __builtin_memcpy(v, chain->data(), sizeof v);
        sum += (v[0] - v[0]) + (v[1] - v[1]) + (v[2] - v[2]);
    }
    return spread(sum[0] + sum[1], sum[2] + sum[3]);
}

bool allZero(Doubles v) noexcept {
    return v[0] + v[1] == 0.0;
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
    return allZero(spread(bassSm.value, highSm.value) + spread(widthSm.value, tubeSm.value) +
                   spread(mixSm.value, outputGainSm.value));
}

void ResamplerStage::clear() noexcept {
    for (int c = 0; c < 2; ++c) {
        oversampler[c].clear();
        dcBlock[c].x1 = 0.0f;
        dcBlock[c].y1 = 0.0f;
    }
}

bool ResamplerStage::finite() const noexcept {
    return allZero(spread(oversampler[0]) + spread(oversampler[1]) + spread(dcBlock));
}

void LevelDetectorStage::clear() noexcept {
    levelEnv = 0.0f;
    detector = 0.0f;
}

bool LevelDetectorStage::finite() const noexcept {
    return allZero(spread(levelEnv, detector));
}

void MidEqStage::clear() noexcept {
    zk::clear(midEq);
}

bool MidEqStage::finite() const noexcept {
    return allZero(spread(midEq));
}

void BassBandStage::clear() noexcept {
    zk::clear(bassFilter);
}

bool BassBandStage::finite() const noexcept {
    return allZero(spread(bassFilter));
}

void HighBandStage::clear() noexcept {
    zk::clear(highFilter);
}

bool HighBandStage::finite() const noexcept {
    return allZero(spread(highFilter));
}

void HissHumStage::clear() noexcept {
    zk::clear(noiseLowPass);
    zk::clear(noiseHighPass);
    humPhase = 0.0;
    analogAmount.clear();
}

bool HissHumStage::finite() const noexcept {
    return allZero(spread(noiseLowPass) + spread(noiseHighPass) +
                   spread(humPhase, static_cast<double>(analogAmount.value)));
}

void ChannelEndStage::clear() noexcept {
    zk::clear(subsonic1);
    zk::clear(subsonic2);
    zk::clear(topCut);
    enableSm.clear();
}

bool ChannelEndStage::finite() const noexcept {
    return allZero(spread(subsonic1) + spread(subsonic2) + spread(topCut) +
                   spread(enableSm.value, 0.0f));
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
    return allZero(spread(sideHighPass) + spread(sideLowPass) + spread(sideEnv, midEnv));
}

void TubeStage::clear() noexcept {
    zk::clear(airShelf);
}

bool TubeStage::finite() const noexcept {
    return allZero(spread(airShelf));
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
    return allZero(spread(dryWeighting) + spread(wetWeighting) + spread(dryLevel, loudnessDelta) +
                   spread(wetPower, dryPower) + spread(gainState, 0.0f));
}

} // namespace zk
