// Reads fuzz bytes as a stream of small decisions; runs dry as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zk::fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : p(data), left(size) {}

    bool empty() const { return left == 0; }
    size_t remaining() const { return left; }
    const uint8_t* cursor() const { return p; }

    uint8_t byte() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    template <typename T> T value() {
        T v{};
        unsigned char bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = byte();
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : value<uint32_t>() % n; }
    bool chance(unsigned outOf) { return byte() % outOf == 0; }
    // Up to `max` bytes of the rest of the input.
    size_t take(uint8_t* out, size_t max) {
        const size_t n = below(uint32_t(max) + 1) < left ? below(uint32_t(max) + 1) : left;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return n;
    }

private:
    const uint8_t* p;
    size_t left;
};

} // namespace zk::fuzz
