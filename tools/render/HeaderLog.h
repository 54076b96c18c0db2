// What libsndfile's header log says beyond SF_INFO. The library quietly shortens the frame
// count of a file cut short to what the file holds, reads a streamed file's placeholder size
// as a length, and refuses a header without a usable rate or channel count with a generic
// "SF_INFO struct incomplete". Its log of the header (SFC_GET_LOG_INFO) keeps the facts.
#pragma once

#include <cstdint>
#include <string>

namespace zk::render {

struct HeaderFacts {
    bool fileCutShort = false;   // a chunk (container or audio) is longer than the file holds
    bool dataCutShort = false;   // the audio data chunk is longer than the file holds
    bool unknownLength = false;  // the sizes are the placeholders of a streamed file
    int64_t promisedFrames = -1; // the header's frame count when it can be told, else -1
    int64_t sampleRate = -1;     // from the summary of a refused header, else -1
    int64_t channels = -1;       // likewise
};

// `bytesPerFrame` is the size of one frame of the file's sample format, or 0 when the format
// is compressed (the data size then gives no frame count).
HeaderFacts readHeaderLog(const std::string& log, int64_t bytesPerFrame);

} // namespace zk::render
