// The scalar types, result codes and identifiers every VST3 interface is made of, as the
// format's binary interface fixes them on Linux.
//
// How the interfaces are declared (this folder): each is a C++ class of pure virtual functions
// and nothing else, derived from FUnknown along the published chain, with no destructor in the
// vtable. Under the Itanium C++ ABI that GCC and Clang follow on Linux, such a class is one
// pointer to a table of function pointers in declaration order, each taking the object as its
// hidden first argument in the platform's one calling convention: exactly the layout of the
// format, which plug-ins written in C reproduce by hand with structs of function pointers. As
// classes, the compiler keeps the tables, checks every override's signature against ours and
// adjusts `this` for an object that implements several interfaces, none of which a struct of
// function pointers would give. What keeps them binary-exact:
//   - methods in the published order, no overloads, no data members, no virtual destructor
//     (a protected non-virtual one stops deleting through an interface);
//   - every method noexcept, so every implementation of ours is too (no exception crosses the
//     boundary; noexcept does not change the table);
//   - records with fixed-width fields in natural alignment (no packing on Linux), their sizes
//     and offsets asserted where they are declared; tests/vst3 checks each method's table slot
//     and each identifier against the published values.
#pragma once

#include <cstdint>
#include <cstring>

#if !defined(__linux__) || !defined(__LP64__)
#error "these declarations describe the format's binary interface on 64-bit Linux only"
#endif

namespace zk::vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using TBool = uint8; // 0 false, anything else true
using char8 = char;
using char16 = char16_t; // UTF-16 code unit
using TChar = char16;
using String128 = TChar[128]; // UTF-16, zero-terminated within its 128 units
using CString = const char8*;
using FIDString = const char8*; // an identifier: a 16-byte UID or a zero-terminated name

using tresult = int32;

// Result codes. Windows uses the COM error numbers; every other platform, Linux included, the
// small numbers below (the "not COM-compatible" set). kResultTrue and kResultOk are the same.
enum : tresult {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// A class or interface identifier: 16 bytes, passed as a pointer to its first byte.
using TUID = char[16];

// An identifier written as the four 32-bit words it is published as. Outside Windows the bytes
// are each word's, most significant first, word after word (Windows reorders the first two
// words as COM does). Converts to the `const TUID` the interfaces take.
struct Uid {
    char bytes[16] = {};

    constexpr Uid() = default;
    constexpr Uid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
        const uint32 words[4] = {l1, l2, l3, l4};
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                bytes[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFFu);
    }
    constexpr operator const char*() const { return bytes; }
    // The identifier a caller handed over (16 bytes at `id`).
    static Uid from(const char* id) {
        Uid u;
        if (id != nullptr) std::memcpy(u.bytes, id, sizeof u.bytes);
        return u;
    }
    bool operator==(const Uid& other) const {
        return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
    }
    bool isNull() const { return *this == Uid(); }
};
static_assert(sizeof(Uid) == sizeof(TUID));

// True when the 16 bytes at `id` (null allowed: never equal) are `uid`.
inline bool sameUid(const char* id, const Uid& uid) {
    return id != nullptr && std::memcmp(id, uid.bytes, sizeof uid.bytes) == 0;
}

// Parameters.
using ParamID = uint32;    // 0 .. 0x7FFFFFFF for a plug-in; the rest belongs to hosts
using ParamValue = double; // normalised: 0 .. 1
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

// Buses and audio.
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64; // one bit per speaker
using Speaker = uint64;
using TSamples = int64;
using TQuarterNotes = double;

} // namespace zk::vst3
