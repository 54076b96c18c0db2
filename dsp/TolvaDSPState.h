#pragma once
// The harmonics engine's state, one small value struct per stage. Each stage clears its own
// signal state (designs and coefficients stay) and says whether that state is finite; every
// audio path reads and writes these same structs.

#include "dsp/Biquad.h"
#include "dsp/HalfBandOversampler.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zk {

template <class T> using PerChannel = std::array<T, 2>;

// What a smoother does with the first target after a clear.
enum class FirstTarget {
    jump, // takes it at once: a fresh block starts where the settings are, with no sweep
    glide // moves toward it from the rest value, like toward any later target
};

// One-pole smoother v += k (target - v), the engine's one recurrence for its controls and
// crossfades. Its first-target behaviour is part of its type; `start` is called with each
// block's target until the owner marks the smoothers primed.
template <FirstTarget kFirst> struct Smoother {
    float value;     // current value
    float restValue; // value at construction and after a clear

    constexpr explicit Smoother(float rest) noexcept : value(rest), restValue(rest) {}

    void clear() noexcept { value = restValue; }
    void start(float target) noexcept {
        if constexpr (kFirst == FirstTarget::jump) value = target;
    }
    float step(float target, float k) noexcept {
        value = value + k * (target - value);
        return value;
    }
};

using JumpSmoother = Smoother<FirstTarget::jump>;
using GlideSmoother = Smoother<FirstTarget::glide>;

// Output DC blocker of one channel: v = r * y1 + (y - x1).
struct DcBlocker {
    float x1 = 0.0f;   // previous input
    float y1 = 0.0f;   // previous output
    float r = 0.9995f; // pole
};

// K-style loudness weighting of one channel: high shelf, then high-pass.
struct LoudnessWeighting {
    Biquad shelf;    // +4 dB high shelf
    Biquad highPass; // 38 Hz critically damped high-pass
};

// The six knob controls, stepped once per 32 host samples with controlCoeff.
struct ControlStage {
    float controlCoeff = 0.1f;       // one-pole coefficient per 32 host samples
    JumpSmoother bassSm{0.0f};       // bass control, 0..1
    JumpSmoother highSm{0.0f};       // high control, 0..1
    JumpSmoother widthSm{0.0f};      // width control, 0..1
    JumpSmoother tubeSm{0.0f};       // tube control, 0..1
    JumpSmoother mixSm{1.0f};        // wet share, 0..1
    JumpSmoother outputGainSm{0.0f}; // output trim, dB
    bool controlsPrimed = false;     // the smoothers have taken their targets once

    void clear() noexcept;
    bool finite() const noexcept;
};

// Half-band resamplers and output DC blockers: the engine's host-rate ends.
struct ResamplerStage {
    PerChannel<HalfBandOversampler> oversampler{}; // up- and down-sampler state
    PerChannel<DcBlocker> dcBlock{};               // output DC blocker

    void clear() noexcept;
    bool finite() const noexcept;
};

// Level detector that opens the high band: a peak power envelope against the sensitivity.
struct LevelDetectorStage {
    float envCoeff = 0.0f;     // 10 ms level envelope
    float attackCoeff = 0.0f;  // 5 ms detector attack
    float releaseCoeff = 0.0f; // 150 ms detector release
    float levelEnv = 0.0f;     // peak power envelope of the input
    float detector = 0.0f;     // high-band gate, 0..1

    void clear() noexcept;
    bool finite() const noexcept;
};

// Mid peaking EQ at the channel stage's input.
struct MidEqStage {
    PerChannel<Biquad> midEq{}; // mid peaking EQ

    void clear() noexcept;
    bool finite() const noexcept;
};

// Bass band.
struct BassBandStage {
    PerChannel<Biquad> bassFilter{}; // bass band filter
    float bassGain = 4.51f;          // gain of the band

    void clear() noexcept;
    bool finite() const noexcept;
};

// Level-gated high band.
struct HighBandStage {
    PerChannel<Biquad> highFilter{}; // high band high-pass
    float highGain = 0.0f;           // gain of the band

    void clear() noexcept;
    bool finite() const noexcept;
};

// Hiss and hum layer.
struct HissHumStage {
    PerChannel<Biquad> noiseLowPass{};                         // 900 Hz low-pass of the hiss
    PerChannel<Biquad> noiseHighPass{};                        // 200 Hz high-pass of the hiss
    PerChannel<uint32_t> noiseState{0x9e3779b9u, 0x7f4a7c15u}; // xorshift32 generators
    double humPhase = 0.0;                                     // hum oscillator phase, rad
    double humStep = 0.0;             // hum phase step per oversampled sample
    GlideSmoother analogAmount{0.0f}; // the layer's switch, fading in from 0

    // Clears filters, phase and amount; the generators run on across clears.
    void clear() noexcept;
    bool finite() const noexcept;
};

// The channel stage's end: subsonic and top cut, then the enable crossfade.
struct ChannelEndStage {
    PerChannel<Biquad> subsonic1{}; // first 17.7 Hz high-pass
    PerChannel<Biquad> subsonic2{}; // second 17.7 Hz high-pass
    PerChannel<Biquad> topCut{};    // 28 kHz low-pass
    float enableCoeff = 0.0f;       // 20 ms enable glide, per oversampled sample
    GlideSmoother enableSm{1.0f};   // enable crossfade, starting fully processed

    void clear() noexcept;
    bool finite() const noexcept;
};

// Mid/side widener with the modulated side delay.
struct WidenerStage {
    Biquad sideHighPass;          // 200 Hz high-pass of the side signal
    Biquad sideLowPass;           // 9 kHz low-pass of the side signal
    std::vector<float> sideDelay; // side delay line, sized by prepare
    int32_t sideWrite = 0;        // write index into sideDelay
    float sideEnvCoeff = 0.0f;    // 500 ms side and mid envelopes
    float sideEnv = 0.0f;         // side magnitude envelope
    float midEnv = 0.0f;          // mid magnitude envelope

    // Clears the filters, envelopes and the line's contents; the line keeps its size.
    void clear() noexcept;
    // The line's contents are left out: a non-finite side sample shows in sideEnv at once.
    bool finite() const noexcept;
};

// Tube stage: the air shelf after the saturator (the saturator itself holds no state).
struct TubeStage {
    PerChannel<Biquad> airShelf{}; // 8 kHz shelf

    void clear() noexcept;
    bool finite() const noexcept;
};

// Loudness measurement of dry and processed signal and the compensating output gain.
struct LoudnessStage {
    PerChannel<LoudnessWeighting> dryWeighting{}; // weighting of the dry signal
    PerChannel<LoudnessWeighting> wetWeighting{}; // weighting of the processed signal
    float loudCoeff = 0.0f;                       // 1.2 s coefficient of the weighted powers
    float levelRelease = 0.0f;                    // 0.3 s release of the dry level follower
    float dryLevel = 0.0f;                        // dry weighted level follower
    float loudnessDelta = 0.0f;                   // processed minus dry loudness, dB
    double wetPower = 0.0;                        // smoothed weighted power, processed
    double dryPower = 0.0;                        // smoothed weighted power, dry
    float gainState = 0.0f;                       // smoothed compensation gain, dB
    float gainCoeff = 0.995f;                     // 80 ms smoothing factor of gainState

    void clear() noexcept;
    bool finite() const noexcept;
};

// What the last design was made from, for the redesign test.
struct DesignMemo {
    int64_t designKey = -1;    // key of the last design; -1 = none since the last clear
    float lastMidGain = 1e9f;  // midGain at the last design
    float lastMidFreq = -1.0f; // midFreq at the last design
};

} // namespace zk
