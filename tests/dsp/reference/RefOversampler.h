#pragma once
// Polyphase half-band resampler by two: two chains of six first-order allpass sections for
// up-sampling and two for down-sampling, single precision.

namespace zkref {

struct Allpass {
    float xMem = 0.0f; // previous input
    float yMem = 0.0f; // previous output
};

struct Resampler {
    Allpass upA[6], upB[6], downA[6], downB[6]; // the four chains
    float heldOdd = 0.0f;                       // second processed sample of the previous frame

    void up(float x, float& first, float& second);
    float down(float even, float odd);
    void clear() { *this = Resampler{}; }
};

} // namespace zkref
