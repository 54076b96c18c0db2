// The host's byte stream that state is saved to and restored from. A read may return fewer
// bytes than asked (then *numBytesRead says how many) without being at the end.
// Every call: [main].
#pragma once

#include "Unknown.h"

namespace zk::vst3 {

class IBStream : public FUnknown {
public:
    static constexpr Uid kIid{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B};

    enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

    // The count pointers may be null.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) noexcept = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) noexcept = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) noexcept = 0;
    virtual tresult tell(int64* pos) noexcept = 0;

protected:
    ~IBStream() = default;
};

} // namespace zk::vst3
