#include "StateBlob.h"

#include <bit>

namespace zk::blob {

void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

uint32_t readU32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

float floatFromBits(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

std::vector<uint8_t> begin(size_t pairs) {
    std::vector<uint8_t> blob;
    blob.reserve(kHeaderSize + pairs * kPairSize);
    appendU32(blob, kMagic);
    return blob;
}

void appendPair(std::vector<uint8_t>& blob, uint32_t id, float value) {
    appendU32(blob, id);
    appendU32(blob, std::bit_cast<uint32_t>(value));
}

bool isUsable(const uint8_t* bytes, size_t length) {
    return bytes != nullptr && length >= kHeaderSize + kPairSize && readU32(bytes) == kMagic;
}

} // namespace zk::blob
