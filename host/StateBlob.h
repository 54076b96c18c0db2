// The parameter blob of a saved state: the magic "ZKWp", then big-endian (ID, value-bits)
// pairs. Pure functions over bytes, apart from any property-list type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zk::blob {

inline constexpr uint32_t kMagic = 0x5A4B5770; // "ZKWp"
inline constexpr size_t kHeaderSize = 4;
inline constexpr size_t kPairSize = 8;

void appendU32(std::vector<uint8_t>& out, uint32_t v);
uint32_t readU32(const uint8_t* p);

// Starts a blob with the magic.
std::vector<uint8_t> begin(size_t pairs);
void appendPair(std::vector<uint8_t>& blob, uint32_t id, float value);

// True when the bytes hold the magic and at least one whole pair.
bool isUsable(const uint8_t* bytes, size_t length);
// Calls visit(id, value) for each whole pair after the magic; trailing bytes are ignored.
template <typename Visit> void forEachPair(const uint8_t* bytes, size_t length, Visit&& visit);

float floatFromBits(uint32_t bits);

template <typename Visit> void forEachPair(const uint8_t* bytes, size_t length, Visit&& visit) {
    for (size_t at = kHeaderSize; length - at >= kPairSize; at += kPairSize)
        visit(readU32(bytes + at), floatFromBits(readU32(bytes + at + 4)));
}

} // namespace zk::blob
