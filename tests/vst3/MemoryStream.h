// An in-memory IBStream for state: what a plug-in writes, and what it reads back, at most
// `chunk` bytes a read when a test wants the short reads hosts are allowed to give.
#pragma once

#include "HostObject.h"
#include "abi/Stream.h"

#include <string>

namespace zk::vst3::test {

class MemoryStream : public HostObject<IBStream> {
public:
    explicit MemoryStream(std::string bytes = {}, int32 chunk = 0)
        : bytes_(std::move(bytes)), chunk_(chunk) {}

    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) noexcept override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) noexcept override;
    tresult seek(int64 pos, int32 mode, int64* result) noexcept override;
    tresult tell(int64* pos) noexcept override;

    const std::string& bytes() const { return bytes_; }
    void rewind() { pos_ = 0; }
    int64 position() const { return pos_; }

private:
    std::string bytes_;
    int64 pos_ = 0;
    int32 chunk_; // most bytes a read gives; 0: as many as asked
};

} // namespace zk::vst3::test
