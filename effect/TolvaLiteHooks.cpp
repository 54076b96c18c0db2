// The effect's audio hooks.
#include "TolvaLite.h"

#include <cstring>

// Provisional pass-through until the sound engine lands.
void TolvaLite::prepare(double, UInt32, UInt32) {}

void TolvaLite::reset() {}

void TolvaLite::process(const float* const* in, float* const* out, UInt32 channels, UInt32 frames) {
    for (UInt32 c = 0; c < channels; ++c)
        if (out[c] != in[c]) std::memmove(out[c], in[c], size_t{frames} * sizeof(float));
}

double TolvaLite::latencySeconds() const {
    return 0.0;
}
