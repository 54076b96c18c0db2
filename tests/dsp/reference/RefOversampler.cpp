/*
 * Filters samples through allpass chains whose coefficients interleave between kA and kB, with
 * each chain's memory kept across calls.
 */
#include "RefOversampler.h"

namespace zkref {
namespace {

constexpr float kA[6] = {0.036681503f, 0.27463177f, 0.561099f,
                         0.76974183f,  0.8922608f,  0.96209455f};
constexpr float kB[6] = {0.13654763f, 0.42313862f, 0.67754006f, 0.83988965f, 0.931542f, 0.9878164f};

float chain(Allpass (&sections)[6], const float (&coeffs)[6], float x) {
    for (int i = 0; i < 6; ++i) {
        Allpass& s = sections[i];
        // With a steady input y settles at x, so a constant level passes unchanged.
        const float y = (x - s.yMem) * coeffs[i] + s.xMem;
        s.xMem = x;
        s.yMem = y;
        x = y;
    }
    return x;
}

} // namespace

void Resampler::up(float x, float& first, float& second) {
    first = chain(upA, kA, x);
    second = chain(upB, kB, x);
}

float Resampler::down(float even, float odd) {
    const float a = chain(downA, kA, even);
    // The odd sample waits one call; the first one used after clear() is zero.
    const float b = chain(downB, kB, heldOdd);
    heldOdd = odd;
    return (a + b) * 0.5f;
}

} // namespace zkref
