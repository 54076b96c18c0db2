#include "MemoryStreams.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace zk::clap::test {
namespace {

uint64_t allowed(const StreamShape& shape, uint64_t size) {
    return shape.chunk > 0 ? std::min(size, shape.chunk) : size;
}
bool fails(const StreamShape& shape, uint64_t at, uint64_t n) {
    return shape.failFrom >= 0 && at + n > static_cast<uint64_t>(shape.failFrom);
}

} // namespace

MemoryOutStream::MemoryOutStream(StreamShape shape)
    : shape_(shape), stream_{this, &MemoryOutStream::write} {}

int64_t MemoryOutStream::write(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    auto& self = *static_cast<MemoryOutStream*>(s->ctx);
    ++self.calls_;
    if (buffer == nullptr && size > 0) return -1;
    const uint64_t n = allowed(self.shape_, size);
    if (fails(self.shape_, self.bytes_.size(), n)) return -1;
    // A C callback: a failed allocation is the stream's error answer, never an exception
    // through the plug-in.
    try {
        self.bytes_.append(static_cast<const char*>(buffer), n);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int64_t>(n);
}

MemoryInStream::MemoryInStream(std::string bytes, StreamShape shape)
    : bytes_(std::move(bytes)), shape_(shape), stream_{this, &MemoryInStream::read} {}

int64_t MemoryInStream::read(const clap_istream_t* s, void* buffer, uint64_t size) {
    auto& self = *static_cast<MemoryInStream*>(s->ctx);
    ++self.calls_;
    if (buffer == nullptr && size > 0) return -1;
    const uint64_t n =
        allowed(self.shape_, std::min<uint64_t>(size, self.bytes_.size() - self.pos_));
    if (n > 0 && fails(self.shape_, self.pos_, n)) return -1;
    if (n > 0) std::memcpy(buffer, self.bytes_.data() + self.pos_, n);
    self.pos_ += n;
    return static_cast<int64_t>(n);
}

} // namespace zk::clap::test
