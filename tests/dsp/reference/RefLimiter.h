#pragma once
// Literal model of the true-peak look-ahead limiter: interpolated peaks, sliding minimum,
// release, two moving averages, delayed application and a final clip.

#include <cstdint>
#include <vector>

namespace zkref {

struct Limiter {
    int32_t L = 240, box1Len = 120, box2Len = 121, hold = 1680, latency = 247;
    int32_t box1Pos = 0, box2Pos = 0, delayPos = 0, minHead = 0, minCount = 0;
    int64_t index = 0;
    float release = 0.001f, held = 1.0f, gain = 1.0f;
    double sum1 = 0.0, sum2 = 0.0;
    float taps[3][16] = {};
    float history[2][16] = {};
    std::vector<float> delay[2], box1, box2, minValues;
    std::vector<int64_t> minTimes;

    void prepare(float rate, float lookSec, float holdSec, float releaseSec);
    void clear();
    void tick(float* frame, int channels, float ceiling);
};

} // namespace zkref
