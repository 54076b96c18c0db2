#pragma once
// The harmonics engine: a mono or stereo processor running at twice the host rate that adds a
// bass band, a level-gated high band, a hiss-and-hum layer, mid/side widening, tube-style
// saturation and loudness compensation. The wrapper fills a TolvaParams and drives it.

#include "dsp/SimdLanes.h"
#include "dsp/TolvaDSPState.h"
#include "dsp/TolvaParams.h"

#include <cstdint>

namespace zk {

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
    float hissLevel = 0.0f;    // hiss filter share
    float sideGain = 0.0f;     // widener side gain
    float tubeTrim = 1.0f;     // level cut after the tube
    float drive = 1.0f;        // saturator drive
    float invDrive = 1.0f;     // its reciprocal
    float evenGain = 0.0f;     // even-harmonic share
    float bassWeight = 0.0f;   // bass band weight
    float highWeight = 0.0f;   // high band weight (before the detector)
    float analogAmount = 0.0f; // hiss-and-hum amount
    float mix = 1.0f;          // wet share
    float trimDb = 0.0f;       // output trim, dB
    bool analogOn = false;     // hiss and hum run
};

// Which transcendental functions the vector paths use: the standard library (the plain path's
// own, so the output is the same to the bit) or short polynomials (within a float's rounding).
// A test switch: the product always uses `fast`.
enum class EngineMath { library, fast };

class TolvaDSP {
public:
    // Sizes and designs for a host rate, clears the signal state and picks the widest vector
    // lanes this processor runs. Not real-time safe (it resizes the side delay line); never
    // call it while process runs.
    void prepare(float sampleRate);

    // Designs the parameter-dependent sections and the two band gains from p. Audio thread,
    // called by process when the redesign key changes; allocates nothing.
    void design(const TolvaParams& p) noexcept;

    // Processes one block of up to two channels in place or out of place. Audio thread.
    // A block after which the engine's state is no longer finite (NaN input, or input so huge
    // that its power overflows) is written as NaN: such a state would otherwise hide behind
    // the saturator and the gain clamp as finite but wrong output, and the caller only notices
    // a broken block by its non-finite samples. Before the first prepare it writes silence.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const TolvaParams& p) noexcept;

    // Clears the signal state as prepare does, keeping every design and coefficient. Audio
    // thread (between blocks) or while no process runs.
    void clearState() noexcept;

    // Every stage's state is finite.
    bool stateFinite() const noexcept;

    float sampleRate = 48000.0f; // host rate, Hz
    float osRate = 96000.0f;     // oversampled rate, 2 x sampleRate

    ControlStage controls;      // smoothed knob controls
    ResamplerStage resampling;  // half-band resamplers and DC blockers
    LevelDetectorStage level;   // high band's level detector
    MidEqStage mid;             // mid EQ
    BassBandStage bassBand;     // bass band
    HighBandStage highBand;     // high band
    HissHumStage hissHum;       // hiss and hum layer
    ChannelEndStage channelEnd; // subsonic and top cut, enable crossfade
    WidenerStage widener;       // mid/side widener
    TubeStage tube;             // saturator's air shelf
    LoudnessStage loudness;     // loudness measurement and compensation
    DesignMemo designMemo;      // what the last design was made from

private:
    friend struct TolvaDSPTestSeam;
    friend class TolvaLiteDSP; // its plain reference path runs the plain engine

    // Per-call work shared by all paths: targets, redesign test, priming of the controls.
    TolvaTargets beginBlock(int channels, const TolvaParams& p) noexcept;
    static TolvaTargets targets(int channels, const TolvaParams& p) noexcept;
    static int64_t redesignKey(const TolvaParams& p, float tubeTarget) noexcept;
    // One control sub-block step of the smoothers and the values held for it.
    TolvaHeld stepControls(const TolvaTargets& t) noexcept;

    // The plain, literal audio path that every vector path must match.
    void processReference(const float* const* in, float* const* out, int channels, int frames,
                          const TolvaParams& p) noexcept;
    // The vector paths: two channels side by side in vector lanes of the chosen width, or one
    // channel whose independent sections share the lanes. With EngineMath::library their output
    // equals processReference bit for bit.
    void processOptimised(const float* const* in, float* const* out, int channels, int frames,
                          const TolvaParams& p, EngineMath math) noexcept;
    template <class Math>
    void processScalar(const float* const* in, float* const* out, int channels, int frames,
                       const TolvaParams& p) noexcept;
    template <class Math>
    void scalarStep(float* x, int nch, int channels, const TolvaTargets& t,
                    const TolvaHeld& h) noexcept;
    void processLanes(const float* const* in, float* const* out, int channels, int frames,
                      const TolvaParams& p, EngineMath math) noexcept;
    void markBrokenBlock(float* const* out, int channels, int frames) const noexcept;

    SimdLanes lanes = SimdLanes::sse2;        // vector width of the lane paths (prepare)
    EngineMath engineMath = EngineMath::fast; // functions of the vector paths
};

} // namespace zk
