// CFNumber and CFBoolean. A number remembers the type it was created with; reading it as
// another type converts and reports whether the value survived exactly.
#include "cf_object.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

using namespace zk::cf;

namespace {

// Wraps a raw value in a number object and converts it back to the type a reader asks for. kindOf
// folds the sixteen public type codes into six storage kinds. CFNumberCreate widens its input to a
// 64-bit integer or a double, and CFNumberGetValue narrows that stored value again, with toInt,
// floatToInt and intToFloat judging whether the result is exact. An inexact read still writes its
// result, but returns false.
enum class Kind { Int8, Int16, Int32, Int64, Float32, Float64, Invalid };

Kind kindOf(CFNumberType type) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        return Kind::Int8;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        return Kind::Int16;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return Kind::Int32;
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        return Kind::Int64;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        return Kind::Float32;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        return Kind::Float64;
    }
    return Kind::Invalid;
}

// Goes through memcpy, so the caller's buffer needs no particular alignment.
template <typename T> T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void store(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// A double holds 2^63 exactly but not the largest SInt64, which would round up to it; upper bounds
// are therefore tested against this value with >= or <.
constexpr Float64 kTwo63 = 9223372036854775808.0;

// Float to integer: truncates toward zero and saturates; exact only for whole values in range.
bool floatToInt(Float64 f, SInt64 lo, SInt64 hi, SInt64& out) {
    // NaN has to be caught first: it compares false with both bounds below and would reach the
    // integer cast, which is undefined for it.
    if (std::isnan(f)) {
        out = 0;
        return false;
    }
    if (f <= -kTwo63) {
        out = lo;
        return false;
    }
    if (f >= kTwo63) {
        out = hi;
        return false;
    }
    // The cast is defined because f now lies strictly between -2^63 and 2^63. With SInt8 limits,
    // 200.0 gives 127 and false, 2.5 gives 2 and false, and -3.0 gives -3 and true.
    const auto t = static_cast<SInt64>(f);
    out = t < lo ? lo : (t > hi ? hi : t);
    return out == t && static_cast<Float64>(t) == f;
}

// Exact when the trip back yields the same integer: 16777217 read as Float32 becomes 16777216, so
// the result is false. The range test must precede the cast back, since integers near the SInt64
// maximum can round up to 2^63, which does not fit.
template <typename F> bool intToFloat(SInt64 i, F& out) {
    out = static_cast<F>(i);
    const auto back = static_cast<Float64>(out);
    return back >= -kTwo63 && back < kTwo63 && static_cast<SInt64>(back) == i;
}

// Floats saturate while integers wrap: read as SInt8, a stored 300.0 gives 127 but a stored
// integer 300 gives 44. Both return false.
template <typename T> bool toInt(const __CFNumber& n, void* out) {
    const SInt64 lo = std::numeric_limits<T>::min();
    const SInt64 hi = std::numeric_limits<T>::max();
    if (n.isFloat) {
        SInt64 v = 0;
        const bool exact = floatToInt(n.f, lo, hi, v);
        store(out, static_cast<T>(v));
        return exact;
    }
    store(out, static_cast<T>(n.i)); // keeps the low bits, as a C cast does
    return n.i >= lo && n.i <= hi;
}

} // namespace

extern "C" {

CFTypeID CFNumberGetTypeID(void) {
    return kNumberType;
}
CFTypeID CFBooleanGetTypeID(void) {
    return kBooleanType;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    const auto* b = cast<const __CFBoolean>(boolean, kBooleanType);
    return b && b->value;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
    const Kind kind = kindOf(type);
    if (!valuePtr || kind == Kind::Invalid) return nullptr;
    // The nothrow form turns a failed allocation into a null result, so no exception crosses the C
    // interface.
    auto* n = new (std::nothrow) __CFNumber;
    if (!n) return nullptr;
    n->createdAs = type;
    switch (kind) {
    case Kind::Int8:
        n->i = load<SInt8>(valuePtr);
        break;
    case Kind::Int16:
        n->i = load<SInt16>(valuePtr);
        break;
    case Kind::Int32:
        n->i = load<SInt32>(valuePtr);
        break;
    case Kind::Int64:
        n->i = load<SInt64>(valuePtr);
        break;
    case Kind::Float32:
        n->isFloat = true;
        // Widening to double is exact, so reading the number back as Float32 returns the original
        // value.
        n->f = load<Float32>(valuePtr);
        break;
    case Kind::Float64:
        n->isFloat = true;
        n->f = load<Float64>(valuePtr);
        break;
    case Kind::Invalid:
        break;
    }
    return n;
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    const auto* n = cast<const __CFNumber>(number, kNumberType);
    // No CFNumberType has the value 0, so it cannot be confused with a real type.
    return n ? n->createdAs : static_cast<CFNumberType>(0);
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    const auto* n = cast<const __CFNumber>(number, kNumberType);
    return n && n->isFloat;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
    const auto* n = cast<const __CFNumber>(number, kNumberType);
    if (!n || !valuePtr) return false;
    switch (kindOf(type)) {
    case Kind::Int8:
        return toInt<SInt8>(*n, valuePtr);
    case Kind::Int16:
        return toInt<SInt16>(*n, valuePtr);
    case Kind::Int32:
        return toInt<SInt32>(*n, valuePtr);
    case Kind::Int64:
        return toInt<SInt64>(*n, valuePtr);
    case Kind::Float32: {
        Float32 v = 0;
        bool exact = false;
        if (n->isFloat) {
            constexpr Float64 kMax = std::numeric_limits<Float32>::max();
            // Finite values beyond the Float32 range are handled apart, because casting them is
            // undefined in C++. 1e39 becomes infinity and is then reported as inexact.
            if (std::isfinite(n->f) && std::fabs(n->f) > kMax)
                v = n->f > 0 ? std::numeric_limits<Float32>::infinity()
                             : -std::numeric_limits<Float32>::infinity();
            else
                v = static_cast<Float32>(n->f);
            // NaN never equals itself, so it needs its own test to count as preserved. 0.1 is
            // inexact, because the nearest Float32 widens to a different double.
            exact = static_cast<Float64>(v) == n->f || (std::isnan(n->f) && std::isnan(v));
        } else {
            exact = intToFloat(n->i, v);
        }
        store(valuePtr, v);
        return exact;
    }
    case Kind::Float64: {
        if (n->isFloat) {
            store(valuePtr, n->f);
            return true;
        }
        Float64 v = 0;
        const bool exact = intToFloat(n->i, v);
        store(valuePtr, v);
        return exact;
    }
    case Kind::Invalid:
        break;
    }
    // Reached only for an unknown type code; unlike after an inexact conversion, nothing has been
    // written to valuePtr.
    return false;
}

} // extern "C"
