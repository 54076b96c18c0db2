// In-memory streams for saving and loading state, shaped as real hosts shape theirs: at most
// `chunk` bytes per call (short reads and writes the plug-in must loop over), and an error
// from a chosen byte on.
#pragma once

#include "abi/Stream.h"

#include <cstdint>
#include <string>

namespace zk::clap::test {

struct StreamShape {
    uint64_t chunk = 0;    // most bytes one call moves; 0 = as many as asked
    int64_t failFrom = -1; // a call reaching this byte offset answers -1; -1 = never
};

class MemoryOutStream {
public:
    explicit MemoryOutStream(StreamShape shape = {});
    const clap_ostream_t* stream() const { return &stream_; }
    const std::string& bytes() const { return bytes_; }
    int calls() const { return calls_; }

private:
    static int64_t write(const clap_ostream_t* s, const void* buffer, uint64_t size);
    StreamShape shape_;
    std::string bytes_;
    int calls_ = 0;
    clap_ostream_t stream_;
};

class MemoryInStream {
public:
    explicit MemoryInStream(std::string bytes, StreamShape shape = {});
    const clap_istream_t* stream() const { return &stream_; }
    // Bytes the plug-in has read so far.
    uint64_t consumed() const { return pos_; }
    int calls() const { return calls_; }

private:
    static int64_t read(const clap_istream_t* s, void* buffer, uint64_t size);
    std::string bytes_;
    StreamShape shape_;
    uint64_t pos_ = 0;
    int calls_ = 0;
    clap_istream_t stream_;
};

} // namespace zk::clap::test
