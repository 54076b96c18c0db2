// CFString: UTF-8 storage; lengths are counted in UTF-16 code units as on the platform.
#include "cf_object.h"

#include <cstring>

using namespace zk::cf;

namespace {

// Code points of well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF), counted
// as UTF-16 units; -1 for malformed input.
CFIndex utf16Length(const std::string& s) {
    CFIndex units = 0;
    size_t k = 0;
    while (k < s.size()) {
        const auto c = static_cast<unsigned char>(s[k]);
        size_t extra = 0;
        UInt32 cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // C0 and C1 are left out of this range because they could only encode values below
            // 0x80, so two-byte forms need no overlong test later.
            extra = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            return -1;
        }
        // The last continuation byte sits at k + extra, so this catches a sequence cut off by the
        // end of the string before the loop reads past it.
        if (k + extra >= s.size() && extra > 0) return -1;
        for (size_t j = 1; j <= extra; ++j) {
            const auto cc = static_cast<unsigned char>(s[k + j]);
            if ((cc & 0xC0) != 0x80) return -1;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 =
            // 0xE9.
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // The lead byte alone can't rule these out: E0 80 80 is an overlong zero, ED A0 80 is the
        // surrogate D800 and F4 90 80 80 is 0x110000, beyond the last code point.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return -1;
        // Code points from 0x10000 up need a surrogate pair in UTF-16, so F0 9F 98 80 (U+1F600)
        // counts as 2 units while k moves on by 4 bytes.
        units += cp >= 0x10000 ? 2 : 1;
        k += extra + 1;
    }
    return units;
}

bool acceptedEncoding(CFStringEncoding e) {
    return e == kCFStringEncodingUTF8 || e == kCFStringEncodingASCII;
}

bool isAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Checks the bytes before allocating, and stores them unchanged, since ASCII is a subset of UTF-8.
// May throw when out of memory, so callers wrap it in noThrow.
__CFString* makeString(std::string bytes, CFStringEncoding encoding) {
    if (!acceptedEncoding(encoding)) return nullptr;
    if (encoding == kCFStringEncodingASCII ? !isAscii(bytes) : utf16Length(bytes) < 0)
        return nullptr;
    auto* s = new __CFString;
    s->utf8 = std::move(bytes); // moves: nothing left to throw
    return s;
}

} // namespace

extern "C" {

CFTypeID CFStringGetTypeID(void) {
    return kStringType;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    if (!cStr) return nullptr;
    // The std::string is built from `cStr` inside the lambda, so a failed allocation there also
    // turns into null.
    return noThrow<CFStringRef>(nullptr, [&] { return makeString(cStr, encoding); });
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
    // A null pointer is accepted only with a zero count. The sign test must come before the cast
    // to size_t, which would turn -1 into a huge length.
    if (numBytes < 0 || (!bytes && numBytes > 0)) return nullptr;
    return noThrow<CFStringRef>(nullptr, [&] {
        return makeString(
            std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(numBytes)),
            encoding);
    });
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) {
    const auto* s = cast<const __CFString>(str, kStringType);
    if (!s) return nullptr;
    return noThrow<CFStringRef>(nullptr, [&] {
        // Copying the text can throw; until release() the holder deletes the half-made object.
        Building<__CFString> copy(new __CFString);
        copy->utf8 = s->utf8;
        return copy.release();
    });
}

CFIndex CFStringGetLength(CFStringRef str) {
    const auto* s = cast<const __CFString>(str, kStringType);
    // Walks the whole string on each call. Text that came through makeString is well formed, so
    // the -1 result does not show up for it.
    return s ? utf16Length(s->utf8) : 0;
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
    const auto* s = cast<const __CFString>(str, kStringType);
    if (!s || !buffer || bufferSize <= 0 || !acceptedEncoding(encoding)) return false;
    if (encoding == kCFStringEncodingASCII && !isAscii(s->utf8)) return false;
    // One more byte for the terminator: "abc" needs a buffer of 4. Text that does not fit is
    // refused, not truncated, and the buffer stays untouched.
    if (s->utf8.size() + 1 > static_cast<size_t>(bufferSize)) return false;
    std::memcpy(buffer, s->utf8.c_str(), s->utf8.size() + 1);
    return true;
}

// The pointer leads into the string's own storage, so it must not be used after the string is
// released.
const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding) {
    const auto* s = cast<const __CFString>(str, kStringType);
    if (!s || !acceptedEncoding(encoding)) return nullptr;
    if (encoding == kCFStringEncodingASCII && !isAscii(s->utf8)) return nullptr;
    return s->utf8.c_str();
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, UInt32) {
    // Null or an object of another type is compared as empty text, so null and "" come out equal.
    const auto* sa = cast<const __CFString>(a, kStringType);
    const auto* sb = cast<const __CFString>(b, kStringType);
    const std::string empty;
    // UTF-8 byte order is code-point order.
    const int c = (sa ? sa->utf8 : empty).compare(sb ? sb->utf8 : empty);
    return c < 0 ? kCFCompareLessThan : (c > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo);
}

} // extern "C"
