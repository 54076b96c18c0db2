// Retain, release, type IDs and equality for every object of the CoreFoundation subset.
#include "cf_object.h"

#include <cstring>

using namespace zk::cf;

namespace {

// Implements reference counting, type queries and equality for objects that share one header, so
// each call first reads the count or type through that header. A drop to zero deletes the object
// through its virtual destructor, and a dying array or dictionary then releases its contents
// through its own callbacks. CFEqual picks a comparison by type ID; containers compare their
// elements through callbacks too. With the kCFType records those callbacks lead back to CFRetain,
// CFRelease and CFEqual, so nested containers are handled by recursion.
const void* retainCallBack(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void releaseCallBack(CFAllocatorRef, const void* value) {
    CFRelease(value);
}
Boolean equalCallBack(const void* a, const void* b) {
    return CFEqual(a, b);
}

// The records keep the equality function in an untyped field; a function pointer travels
// through it and is turned back by the containers (cf_array.cpp, cf_dictionary.cpp).
void* untyped(Boolean (*fn)(const void*, const void*)) {
    return reinterpret_cast<void*>(fn);
}

// Static storage: these two must never reach delete, which their immortal count ensures.
__CFBoolean trueObject{true};
__CFBoolean falseObject{false};

bool numbersEqual(const __CFNumber& a, const __CFNumber& b) {
    if (!a.isFloat && !b.isFloat) return a.i == b.i;
    // A NaN differs from itself, so the second half makes two NaNs equal; otherwise a number
    // holding NaN would not equal its own copy.
    if (a.isFloat && b.isFloat) return a.f == b.f || (a.f != a.f && b.f != b.f);
    const __CFNumber& fl = a.isFloat ? a : b;
    const __CFNumber& in = a.isFloat ? b : a;
    // Equal only when the float holds exactly that integer.
    if (!(fl.f >= -9223372036854775808.0 && fl.f < 9223372036854775808.0)) return false;
    // The range test comes first because converting a NaN or an out-of-range float to an integer
    // is undefined. 3.5 becomes 3 and fails the round trip. Comparing as integers keeps precision:
    // 9007199254740993 against 9007199254740992.0 is unequal here, though as doubles both would
    // round to the same value.
    const auto asInt = static_cast<SInt64>(fl.f);
    return static_cast<Float64>(asInt) == fl.f && asInt == in.i;
}

// The left array's callbacks decide; without an equality function, elements match only by pointer
// identity.
bool arraysEqual(const __CFArray& a, const __CFArray& b) {
    if (a.values.size() != b.values.size()) return false;
    for (size_t k = 0; k < a.values.size(); ++k)
        if (!a.callbacks.same(a.values[k], b.values[k])) return false;
    return true;
}

// Insertion order plays no part, since each key of `a` is looked up in `b`. The size test is
// needed because this one-way walk would not notice extra entries in `b`.
bool dictionariesEqual(const __CFDictionary& a, const __CFDictionary& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (const auto& [key, value] : a.entries) {
        const void* other = nullptr;
        if (!CFDictionaryGetValueIfPresent(&b, key, &other)) return false;
        if (!a.valueCallbacks.same(value, other)) return false;
    }
    return true;
}

} // namespace

// The vector holds raw pointers, so the references taken for the elements have to be given back
// here. Members are still alive while this body runs, so `callbacks` can be used.
__CFArray::~__CFArray() {
    for (const void* v : values)
        callbacks.releaseValue(v);
}

__CFDictionary::~__CFDictionary() {
    for (const auto& [key, value] : entries) {
        keyCallbacks.releaseValue(key);
        valueCallbacks.releaseValue(value);
    }
}

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainCallBack, releaseCallBack, nullptr,
                                                untyped(equalCallBack)};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, retainCallBack, releaseCallBack, nullptr, untyped(equalCallBack), nullptr};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, retainCallBack, releaseCallBack, nullptr, untyped(equalCallBack)};
const CFBooleanRef kCFBooleanTrue = &trueObject;
const CFBooleanRef kCFBooleanFalse = &falseObject;

// Adding a reference can be relaxed because the caller already holds one. The immortal test
// matters: a single increment would turn -1 into 0 and the object would lose its mark.
CFTypeRef CFRetain(CFTypeRef cf) {
    if (!cf) return nullptr;
    auto& refs = const_cast<Object*>(asObject(cf))->refs;
    if (refs.load(std::memory_order_relaxed) != kImmortal)
        refs.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (!cf) return;
    auto* object = const_cast<Object*>(asObject(cf));
    if (object->refs.load(std::memory_order_relaxed) == kImmortal) return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the object is
    // destroyed.
    if (object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    if (!cf) return 0;
    const long n = asObject(cf)->refs.load(std::memory_order_relaxed);
    return n == kImmortal ? 0x7fffffffL : n;
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    return cf ? asObject(cf)->type : kNoType;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    // Identical pointers skip the deep comparison, but two nulls count as unequal.
    if (a == b) return a != nullptr;
    if (!a || !b || asObject(a)->type != asObject(b)->type) return false;
    // The type ID alone chooses the cast, so an object's ID must match its real struct.
    switch (asObject(a)->type) {
    case kStringType:
        return static_cast<const __CFString*>(a)->utf8 == static_cast<const __CFString*>(b)->utf8;
    case kNumberType:
        return numbersEqual(*static_cast<const __CFNumber*>(a), *static_cast<const __CFNumber*>(b));
    case kBooleanType:
        return static_cast<const __CFBoolean*>(a)->value ==
               static_cast<const __CFBoolean*>(b)->value;
    case kDataType:
        return static_cast<const __CFData*>(a)->bytes == static_cast<const __CFData*>(b)->bytes;
    case kArrayType:
        return arraysEqual(*static_cast<const __CFArray*>(a), *static_cast<const __CFArray*>(b));
    case kDictionaryType:
        return dictionariesEqual(*static_cast<const __CFDictionary*>(a),
                                 *static_cast<const __CFDictionary*>(b));
    case kURLType:
        return static_cast<const __CFURL*>(a)->path == static_cast<const __CFURL*>(b)->path;
    default:
        return false;
    }
}

} // extern "C"
