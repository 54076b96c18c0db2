// A synthesized, music-like demo piece for trying the effect without a file: 26 s of 48 kHz
// stereo, the same samples on every run. A bass line, chords, an arpeggio with a stereo echo,
// drums whose transients reach close to full scale, a quiet passage below -60 dBFS and a
// closing crash. It is generated block by block, so it costs no memory for its length.
#pragma once

#include "render/BlockSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zk::render {

class DemoSignal final : public BlockSource {
public:
    static constexpr double kRate = 48000;
    static constexpr int kBars = 13;
    static constexpr int64_t kFramesPerStep = 6000; // one sixteenth note at 120 bpm
    static constexpr int64_t kFramesPerBar = 16 * kFramesPerStep;
    static constexpr int64_t kLength = kBars * kFramesPerBar;
    // The quiet passage: bars 8 and 9.
    static constexpr int64_t kQuietStart = 8 * kFramesPerBar;
    static constexpr int64_t kQuietEnd = 10 * kFramesPerBar;

    DemoSignal();

    double sampleRate() const override { return kRate; }
    int channels() const override { return 2; }
    int64_t totalFrames() const override { return kLength; }
    int64_t read(float* const* planar, int64_t frames) override;

private:
    // A decaying one-shot voice: age in frames since its trigger, or -1 when silent.
    struct Hit {
        int64_t age = -1;
        double phase = 0;
        double level = 1;
    };
    struct Noise {
        uint32_t state;
        float next(); // white, -1..1
    };

    static void trigger(Hit& hit, double level);
    void triggerStep(int64_t step);
    void frame(float& left, float& right);

    int64_t pos_ = 0;
    Hit kick_, snare_, hat_, crash_, bass_, pluck_;
    double bassFreq_ = 55, pluckFreq_ = 440, pluckPan_ = 0;
    std::array<double, 3> padFreq_{};
    std::array<std::array<double, 3>, 2> padPhase_{}; // [channel][voice]
    Noise noiseL_{0x12345678u}, noiseR_{0x9abcdef1u}, noiseC_{0x0badf00du};
    double hatLpL_ = 0, hatLpR_ = 0, crashLpL_ = 0, crashLpR_ = 0, snareLp_ = 0, bassLp_ = 0;
    // Stereo echo of the arpeggio: different times left and right for a wide image.
    std::vector<float> echoL_, echoR_;
    std::size_t echoIndexL_ = 0, echoIndexR_ = 0;
    double loudGain_ = 1; // ramps to 0 for the quiet passage
};

} // namespace zk::render
