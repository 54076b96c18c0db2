#pragma once
// The harmonics engine: a mono or stereo processor running at twice the host rate that adds a
// bass band, a level-gated high band, a hiss-and-hum layer, mid/side widening, tube-style
// saturation and loudness compensation. The wrapper fills a TolvaParams and drives it.

#include "dsp/Biquad.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/TolvaParams.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zk {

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

template <class T> using PerChannel = std::array<T, 2>;

// Which transcendental functions the optimised path uses: the standard library (bit-identical
// to the plain path) or the fast polynomial ones (within a float's rounding of it).
enum class EngineMath { library, fast };

// What one process call aims for, from the settings.
struct TolvaTargets {
    float width = 0.0f;     // width control, 0..1 (0 for mono or widening off)
    float bass = 0.0f;      // bass control, 0..1
    float high = 0.0f;      // high control, 0..1
    float tube = 0.0f;      // tube control, 0..1
    float detOffset = 0.0f; // level detector offset, dB
    float mix = 1.0f;       // wet share, 0..1
    float trim = 0.0f;      // output trim, dB
    float enable = 1.0f;    // enable crossfade target
    float analog = 0.0f;    // hiss-and-hum target
    bool autoGain = true;   // loudness compensation on
};

// Values held for one 32-sample control sub-block.
struct TolvaHeld {
    float hissLevel = 0.0f;  // hiss filter share
    float sideGain = 0.0f;   // widener side gain
    float tubeTrim = 1.0f;   // level cut after the tube
    float drive = 1.0f;      // saturator drive
    float invDrive = 1.0f;   // its reciprocal
    float evenGain = 0.0f;   // even-harmonic share
    float bassWeight = 0.0f; // bass band weight
    float highWeight = 0.0f; // high band weight (before the detector)
    bool analogOn = false;   // hiss and hum run
};

class TolvaDSP {
public:
    // Sizes and designs for a host rate and clears the signal state. Not real-time safe (it
    // resizes the side delay line); never call it while process runs.
    void prepare(float sampleRate);

    // Designs the parameter-dependent sections and the two band gains from p. Audio thread,
    // called by process when the redesign key changes; allocates nothing.
    void design(const TolvaParams& p) noexcept;

    // Processes one block of up to two channels in place or out of place. Audio thread.
    // A block after which the engine's envelopes or loudness measurements are no longer finite
    // (NaN input, or input so huge that its power overflows) is written as NaN: such a state
    // would otherwise hide behind the saturator and the gain clamp as finite but wrong output,
    // and the caller only notices a broken block by its non-finite samples.
    // Before the first prepare it writes silence. It takes the optimised path with `engineMath`.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const TolvaParams& p) noexcept;

    // The plain, literal audio path that process must match; kept for tests.
    void processReference(const float* const* in, float* const* out, int channels, int frames,
                          const TolvaParams& p) noexcept;

    // The optimised audio path: for two channels both run side by side in SIMD lanes. With
    // EngineMath::library its output equals processReference bit for bit; process uses fast.
    void processOptimised(const float* const* in, float* const* out, int channels, int frames,
                          const TolvaParams& p, EngineMath math) noexcept;

    // Per-call work shared by both paths: targets, redesign test, priming of the controls.
    TolvaTargets beginBlock(int channels, const TolvaParams& p) noexcept;
    static TolvaTargets targets(int channels, const TolvaParams& p) noexcept;
    static int64_t redesignKey(const TolvaParams& p, float tubeTarget) noexcept;
    // One control sub-block step of the smoothers and the values held for it.
    TolvaHeld stepControls(const TolvaTargets& t) noexcept;

    // Clears the signal state as prepare does, keeping every design and coefficient. Audio
    // thread (between blocks) or while no process runs.
    void clearState() noexcept;

    float sampleRate = 48000.0f; // host rate, Hz
    float osRate = 96000.0f;     // oversampled rate, 2 x sampleRate
    float controlCoeff = 0.1f;   // control smoother coefficient per 32 host samples

    PerChannel<HalfBandOversampler> oversampler{}; // resampler state
    PerChannel<DcBlocker> dcBlock{};               // output DC blocker

    PerChannel<Biquad> midEq{};      // mid peaking EQ
    PerChannel<Biquad> bassFilter{}; // bass band
    PerChannel<Biquad> highFilter{}; // high band high-pass
    PerChannel<Biquad> airShelf{};   // 8 kHz shelf after the tube
    PerChannel<Biquad> subsonic1{};  // first 17.7 Hz high-pass
    PerChannel<Biquad> subsonic2{};  // second 17.7 Hz high-pass
    PerChannel<Biquad> topCut{};     // 28 kHz low-pass

    float bassGain = 4.51f; // bass band gain
    float highGain = 0.0f;  // high band gain

    PerChannel<Biquad> noiseLowPass{};                         // 900 Hz low-pass of the hiss
    PerChannel<Biquad> noiseHighPass{};                        // 200 Hz high-pass of the hiss
    PerChannel<uint32_t> noiseState{0x9e3779b9u, 0x7f4a7c15u}; // xorshift32 generators

    double humPhase = 0.0;     // hum oscillator phase, rad
    double humStep = 0.0;      // hum phase step per oversampled sample
    float analogAmount = 0.0f; // smoothed hiss-and-hum switch, 0..1

    Biquad sideHighPass; // 200 Hz high-pass of the side signal
    Biquad sideLowPass;  // 9 kHz low-pass of the side signal

    PerChannel<LoudnessWeighting> dryWeighting{}; // weighting of the dry signal
    PerChannel<LoudnessWeighting> wetWeighting{}; // weighting of the processed signal

    float loudCoeff = 0.0f;     // 1.2 s coefficient of the weighted powers
    float levelRelease = 0.0f;  // 0.3 s release factor of the dry level follower
    float dryLevel = 0.0f;      // dry weighted level follower
    float loudnessDelta = 0.0f; // processed minus dry loudness, dB
    double wetPower = 0.0;      // smoothed weighted power, processed
    double dryPower = 0.0;      // smoothed weighted power, dry
    float gainState = 0.0f;     // smoothed compensation gain, dB
    float gainCoeff = 0.995f;   // 80 ms smoothing factor of gainState

    std::vector<float> sideDelay; // side delay line
    int32_t sideWrite = 0;        // write index into sideDelay

    float envCoeff = 0.0f;     // 10 ms level envelope
    float attackCoeff = 0.0f;  // 5 ms detector attack
    float releaseCoeff = 0.0f; // 150 ms detector release
    float sideEnvCoeff = 0.0f; // 500 ms side and mid envelopes
    float enableCoeff = 0.0f;  // 20 ms enable glide

    float levelEnv = 0.0f; // peak power envelope of the input
    float detector = 0.0f; // high-band gate, 0..1
    float sideEnv = 0.0f;  // side magnitude envelope
    float midEnv = 0.0f;   // mid magnitude envelope

    float bassSm = 0.0f;       // smoothed bass control
    float highSm = 0.0f;       // smoothed high control
    float widthSm = 0.0f;      // smoothed width control
    float tubeSm = 0.0f;       // smoothed tube control
    float mixSm = 1.0f;        // smoothed wet share
    float outputGainSm = 0.0f; // smoothed output trim, dB
    float enableSm = 1.0f;     // smoothed enable crossfade

    bool controlsPrimed = false; // smoothed controls have taken their targets once
    int64_t designKey = -1;      // key of the last design
    float lastMidGain = 1e9f;    // midGain at the last design
    float lastMidFreq = -1.0f;   // midFreq at the last design

    // Functions that process uses: fast in the product; tests of the whole chain switch to the
    // library ones to compare it bit for bit with a plain computation.
    EngineMath engineMath = EngineMath::fast;

    // The envelopes, detector and loudness measurements are all finite.
    bool stateFinite() const noexcept;

private:
    void markBrokenBlock(float* const* out, int channels, int frames) const noexcept;
    template <class Math>
    void processScalar(const float* const* in, float* const* out, int channels, int frames,
                       const TolvaParams& p) noexcept;
    template <class Math>
    void scalarStep(float* x, int nch, int channels, const TolvaTargets& t,
                    const TolvaHeld& h) noexcept;
    template <class Math>
    void processStereo(const float* const* in, float* const* out, int channels, int frames,
                       const TolvaParams& p) noexcept;
};

} // namespace zk
