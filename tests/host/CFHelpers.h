// Small helpers for reading CoreFoundation values in tests.
#pragma once

#include "zkplatform/CoreFoundation.h"

#include <string>
#include <vector>

namespace zk::test {

// Reads and builds CoreFoundation values so tests can compare plain C++ ones. The readers check
// the type ID first and return a marker for null or a wrong type: "<not a string>", an empty
// vector or -999. The writers wrap each object they create in CF, which releases it on return, so
// the dictionary must retain what it stores.
inline std::string str(CFTypeRef s) {
    if (s == nullptr || CFGetTypeID(s) != CFStringGetTypeID()) return "<not a string>";
    char buffer[512] = {};
    CFStringGetCString(static_cast<CFStringRef>(s), buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

// Owns one reference.
struct CF {
    CFTypeRef ref = nullptr;
    CF() = default;
    explicit CF(CFTypeRef r) : ref(r) {}
    ~CF() {
        if (ref != nullptr) CFRelease(ref);
    }
    CF(const CF&) = delete;
    CF& operator=(const CF&) = delete;
};

// Returns a new reference the caller must release, usually by handing it to CF.
inline CFStringRef cfstr(const char* s) {
    return CFStringCreateWithCString(kCFAllocatorDefault, s, kCFStringEncodingUTF8);
}

// The result is borrowed from the dictionary: don't wrap it in CF, which would release a reference
// nobody took.
inline CFTypeRef dictGet(CFTypeRef dict, const char* key) {
    CF k(cfstr(key));
    return CFDictionaryGetValue(static_cast<CFDictionaryRef>(dict), k.ref);
}

inline void dictSet(CFMutableDictionaryRef dict, const char* key, CFTypeRef value) {
    CF k(cfstr(key));
    CFDictionarySetValue(dict, k.ref, value);
}

inline void dictSetInt(CFMutableDictionaryRef dict, const char* key, SInt64 value) {
    CF n(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &value));
    dictSet(dict, key, n.ref);
}

inline void dictSetData(CFMutableDictionaryRef dict, const char* key,
                        const std::vector<UInt8>& bytes) {
    CF d(CFDataCreate(kCFAllocatorDefault, bytes.data(), CFIndex(bytes.size())));
    dictSet(dict, key, d.ref);
}

inline std::vector<UInt8> dataBytes(CFTypeRef data) {
    if (data == nullptr || CFGetTypeID(data) != CFDataGetTypeID()) return {};
    const auto d = static_cast<CFDataRef>(data);
    const UInt8* p = CFDataGetBytePtr(d);
    return std::vector<UInt8>(p, p + CFDataGetLength(d));
}

inline SInt64 number(CFTypeRef n) {
    // Stays in place for null or a non-number, so expected values should avoid -999.
    SInt64 v = -999;
    if (n != nullptr && CFGetTypeID(n) == CFNumberGetTypeID())
        CFNumberGetValue(static_cast<CFNumberRef>(n), kCFNumberSInt64Type, &v);
    return v;
}

} // namespace zk::test
