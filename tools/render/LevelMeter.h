// Loudness and peak figures of a stream (EBU R128 integrated loudness, sample and true peak),
// fed block by block.
#pragma once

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

    void add(const float* const* planar, int64_t frames); // at most maxFrames per call
    Levels levels() const;

private:
    ebur128_state* state_ = nullptr;
    int channels_;
    std::vector<float> interleaved_;
};

} // namespace zk::render
