// Loudness and peak figures of a stream (EBU R128 integrated loudness from libebur128, sample
// and true peak from PeakMeter), fed block by block.
#pragma once

#include "render/PeakMeter.h"

#include <cstdint>
#include <ebur128.h>
#include <vector>

namespace zk::render {

struct Levels {
    double integratedLufs; // -inf for silence or too short a stream
    double samplePeakDb;   // dBFS, -inf for silence
    double truePeakDb;     // dBTP, -inf for silence
};

class LevelMeter {
public:
    LevelMeter(int channels, double sampleRate, int maxFrames);
    ~LevelMeter();
    LevelMeter(const LevelMeter&) = delete;
    LevelMeter& operator=(const LevelMeter&) = delete;

    // At most maxFrames per call. Only finite samples are measured: the loudness takes the
    // others as silence, the peaks leave them out (see PeakMeter); the caller counts them.
    void add(const float* const* planar, int64_t frames);
    Levels levels() const;

private:
    ebur128_state* state_ = nullptr;
    int channels_;
    std::vector<PeakMeter> peaks_;
    std::vector<float> interleaved_;
};

} // namespace zk::render
