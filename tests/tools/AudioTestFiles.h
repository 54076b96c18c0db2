// Audio files for the render tests: deterministic test signals, written and read with
// libsndfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zk::test {

struct Audio {
    int rate = 48000;
    int format = 0; // SF_FORMAT_* as read or to write
    std::vector<std::vector<float>> channels;
    int64_t frames() const { return channels.empty() ? 0 : int64_t(channels[0].size()); }
};

// White noise of the given peak, a different sequence per channel.
Audio makeNoise(int rate, int channels, int64_t frames, float amplitude, uint32_t seed = 1);

// Writes with `audio.format` (float WAV when 0); returns false on failure.
bool writeAudio(const std::string& path, const Audio& audio);
// Reads a whole file; an empty result (no channels) when it cannot be opened.
Audio readAudio(const std::string& path);

// The bytes of a 32-bit float WAV holding `audio` whose header promises `promisedFrames`
// (more than it holds: a file cut short, or a stream that ends early).
std::string floatWavBytes(const Audio& audio, int64_t promisedFrames);

} // namespace zk::test
