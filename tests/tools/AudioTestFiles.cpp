#include "AudioTestFiles.h"

#include <cstring>
#include <sndfile.h>

namespace zk::test {

Audio makeNoise(int rate, int channels, int64_t frames, float amplitude, uint32_t seed) {
    Audio audio;
    audio.rate = rate;
    uint32_t state = seed * 2654435761u + 12345u;
    audio.channels.assign(static_cast<size_t>(channels), std::vector<float>(size_t(frames)));
    for (auto& ch : audio.channels)
        for (auto& s : ch) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            s = amplitude * (static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f);
        }
    return audio;
}

bool writeAudio(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = static_cast<int>(audio.channels.size());
    info.format = audio.format != 0 ? audio.format : SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    std::vector<float> interleaved(size_t(audio.frames()) * audio.channels.size());
    for (size_t k = 0; k < size_t(audio.frames()); ++k)
        for (size_t c = 0; c < audio.channels.size(); ++c)
            interleaved[k * audio.channels.size() + c] = audio.channels[c][k];
    const bool ok = sf_writef_float(file, interleaved.data(), audio.frames()) == audio.frames();
    return sf_close(file) == 0 && ok;
}

Audio readAudio(const std::string& path) {
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return audio;
    audio.rate = info.samplerate;
    audio.format = info.format;
    std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    audio.channels.assign(size_t(info.channels), std::vector<float>(size_t(got)));
    for (size_t k = 0; k < size_t(got); ++k)
        for (size_t c = 0; c < size_t(info.channels); ++c)
            audio.channels[c][k] = interleaved[k * size_t(info.channels) + c];
    return audio;
}

namespace {

void put32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

} // namespace

std::string floatWavBytes(const Audio& audio, int64_t promisedFrames) {
    const auto channels = static_cast<uint32_t>(audio.channels.size());
    const auto dataBytes = static_cast<uint32_t>(promisedFrames) * channels * 4;
    std::string out = "RIFF";
    put32(out, 4 + 8 + 16 + 8 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 3); // IEEE float
    put16(out, channels);
    put32(out, static_cast<uint32_t>(audio.rate));
    put32(out, static_cast<uint32_t>(audio.rate) * channels * 4);
    put16(out, channels * 4);
    put16(out, 32);
    out += "data";
    put32(out, dataBytes);
    for (size_t k = 0; k < size_t(audio.frames()); ++k)
        for (const auto& ch : audio.channels) {
            uint32_t bits = 0;
            std::memcpy(&bits, &ch[k], 4);
            put32(out, bits);
        }
    return out;
}

} // namespace zk::test
