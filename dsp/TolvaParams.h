#pragma once
// The harmonics engine's sixteen settings. Each one is clamped where the engine reads it;
// flags are floats that count as on when >= 0.5. The defaults are the Lite edition's fixed
// settings with the four knobs at 0.

#include <cstdint>

namespace zk {

struct TolvaParams {
    float bass = 0.0f;        // bass amount, 0..6
    int32_t bassMode = 1;     // 0 = low-pass bass voicing, anything else = band-pass
    float sensitivity = 6.0f; // high-band detector offset, 0..6 in steps of 10 dB
    float highTune = 4.2f;    // row axis of the high-band table, 1..8
    float highColor = 0.0f;   // column axis of the high-band table, percent 0..100
    float high = 0.0f;        // high amount, 0..6
    float enabled = 1.0f;     // flag: crossfade between dry and processed
    float widthOn = 1.0f;     // flag: stereo widening (two or more channels only)
    float width = 0.0f;       // width amount, 0..6
    float tube = 0.0f;        // tube drive and air shelf, 0..10
    float autoGain = 1.0f;    // flag: loudness compensation
    float outputGain = 0.0f;  // dB, -12..12, only while autoGain is off
    float mix = 100.0f;       // percent of processed signal, 0..100
    float midFreq = 400.0f;   // mid EQ frequency, Hz 300..1000
    float midGain = 0.0f;     // mid EQ gain, dB -9..9; |gain| < 0.01 turns it off
    float analogNoise = 1.0f; // flag: hiss and hum layer
};

static_assert(sizeof(TolvaParams) == 16 * 4, "sixteen 32-bit fields");

} // namespace zk
