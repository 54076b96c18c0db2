#include "MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace zk::vst3::test {

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) noexcept {
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    int64 n = std::min<int64>(numBytes, static_cast<int64>(bytes_.size()) - pos_);
    if (chunk_ > 0) n = std::min<int64>(n, chunk_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += std::max<int64>(n, 0);
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(std::max<int64>(n, 0));
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) noexcept {
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    const auto at = static_cast<size_t>(pos_);
    try {
        if (bytes_.size() < at + static_cast<size_t>(numBytes))
            bytes_.resize(at + static_cast<size_t>(numBytes));
    } catch (...) {
        return kOutOfMemory; // a host's stream that cannot grow says so
    }
    if (numBytes > 0) std::memcpy(bytes_.data() + at, buffer, static_cast<size_t>(numBytes));
    pos_ += numBytes;
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) noexcept {
    int64 base = 0;
    switch (mode) {
    case kIBSeekSet:
        base = 0;
        break;
    case kIBSeekCur:
        base = pos_;
        break;
    case kIBSeekEnd:
        base = static_cast<int64>(bytes_.size());
        break;
    default:
        return kInvalidArgument;
    }
    if (base + pos < 0) return kInvalidArgument;
    pos_ = base + pos; // past the end is allowed: a write there fills the gap with zeros
    if (result != nullptr) *result = pos_;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) noexcept {
    if (pos == nullptr) return kInvalidArgument;
    *pos = pos_;
    return kResultOk;
}

} // namespace zk::vst3::test
