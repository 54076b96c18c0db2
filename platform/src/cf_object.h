// The object model behind the CoreFoundation subset: every object starts with one header
// holding an atomic reference count and a type ID, and is destroyed through a virtual
// destructor when the last reference goes.
#pragma once

#include "zkplatform/CoreFoundation.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace zk::cf {

enum TypeID : CFTypeID {
    kNoType = 0,
    kStringType = 1,
    kNumberType,
    kBooleanType,
    kDataType,
    kDictionaryType,
    kArrayType,
    kURLType,
};

// Objects made with kImmortal (the two booleans) ignore retain and release.
inline constexpr long kImmortal = -1;

struct Object {
    explicit Object(CFTypeID t, long initialCount = 1) : refs(initialCount), type(t) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::atomic<long> refs;
    const CFTypeID type;
};

inline const Object* asObject(CFTypeRef cf) {
    return static_cast<const Object*>(cf);
}

// No exception crosses the C interface: an allocation that fails inside a call makes the call
// give its failure value (null, false, nothing changed), as the platform's own functions do.
template <typename R, typename F> R noThrow(R failure, F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return failure;
    }
}

// A new object, deleted again if something throws before it is handed out.
template <typename T> using Building = std::unique_ptr<T>;

// The object when `cf` is non-null and of type `id`, else null.
template <typename T> T* cast(CFTypeRef cf, CFTypeID id) {
    if (!cf || asObject(cf)->type != id) return nullptr;
    return static_cast<T*>(const_cast<Object*>(asObject(cf)));
}

} // namespace zk::cf

struct __CFString : zk::cf::Object {
    __CFString() : Object(zk::cf::kStringType) {}
    std::string utf8;
};

struct __CFNumber : zk::cf::Object {
    __CFNumber() : Object(zk::cf::kNumberType) {}
    CFNumberType createdAs = kCFNumberSInt32Type;
    bool isFloat = false;
    SInt64 i = 0;   // when !isFloat
    Float64 f = 0.; // when isFloat
};

struct __CFBoolean : zk::cf::Object {
    explicit __CFBoolean(bool v) : Object(zk::cf::kBooleanType, zk::cf::kImmortal), value(v) {}
    const bool value;
};

struct __CFData : zk::cf::Object {
    __CFData() : Object(zk::cf::kDataType) {}
    std::vector<UInt8> bytes;
};

// Container callbacks copied out of the caller's records (null pointers when absent).
struct ContainerCallBacks {
    CFRetainCallBack retain = nullptr;
    CFReleaseCallBack release = nullptr;
    Boolean (*equal)(const void*, const void*) = nullptr;

    const void* retainValue(const void* v) const { return (retain && v) ? retain(nullptr, v) : v; }
    void releaseValue(const void* v) const {
        if (release && v) release(nullptr, v);
    }
    bool same(const void* a, const void* b) const {
        if (a == b) return true;
        return equal && a && b && equal(a, b);
    }
};

struct __CFArray : zk::cf::Object {
    __CFArray() : Object(zk::cf::kArrayType) {}
    ~__CFArray() override;
    ContainerCallBacks callbacks;
    bool isMutable = false;
    std::vector<const void*> values;
};

struct __CFDictionary : zk::cf::Object {
    __CFDictionary() : Object(zk::cf::kDictionaryType) {}
    ~__CFDictionary() override;
    ContainerCallBacks keyCallbacks;
    ContainerCallBacks valueCallbacks;
    bool isMutable = false;
    std::vector<std::pair<const void*, const void*>> entries; // insertion order
};

struct __CFURL : zk::cf::Object {
    __CFURL() : Object(zk::cf::kURLType) {}
    std::string path; // file-system path; directories end with '/'
    bool isDirectory = false;
};
