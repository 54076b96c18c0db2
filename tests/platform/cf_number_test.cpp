// CFNumber keeps its creation type and converts on reading, reporting lossy conversions.
#include "zkplatform/CoreFoundation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Passes the address of its own parameter, so the number must copy the value before the call
// returns. T has to be at least as wide as type, or bytes beyond value would be read. The caller
// releases the result.
template <typename T> CFNumberRef make(CFNumberType type, T value) {
    return CFNumberCreate(nullptr, type, &value);
}

TEST(CFNumber, KeepsItsCreationType) {
    for (CFNumberType t : {kCFNumberSInt8Type, kCFNumberSInt16Type, kCFNumberSInt32Type,
                           kCFNumberSInt64Type, kCFNumberIntType}) {
        // A 64-bit 5 serves for the narrower types too, because on a little-endian machine its low
        // bytes come first.
        CFNumberRef n = make<SInt64>(t, 5); // only the leading bytes of the type's width are read
        EXPECT_EQ(CFNumberGetType(n), t);
        EXPECT_FALSE(CFNumberIsFloatType(n));
        CFRelease(n);
    }
    CFNumberRef d = make<double>(kCFNumberDoubleType, 1.5);
    EXPECT_EQ(CFNumberGetType(d), kCFNumberDoubleType);
    EXPECT_TRUE(CFNumberIsFloatType(d));
    CFRelease(d);
    // Zero is not a number type, so creation returns null and there is nothing to release.
    EXPECT_EQ(make<SInt32>(static_cast<CFNumberType>(0), 1), nullptr);
}

// One conversion to SInt32. exact is the expected return value, and expected is what must be
// stored even when the conversion is lossy. The loop that uses the table releases number.
struct IntCase {
    const char* what;
    CFNumberRef number;
    SInt32 expected;
    bool exact;
};

TEST(CFNumber, ReadingAsSInt32) {
    // The lossy rows fix how a value is forced into 32 bits. An integer keeps its low 32 bits, so
    // 0x100000001 becomes 1. A fraction is cut toward zero, so -2.75 becomes -2. A double that is
    // too large stops at 2147483647, and NaN becomes 0.
    const IntCase cases[] = {
        {"sint32", make<SInt32>(kCFNumberSInt32Type, -7), -7, true},
        {"sint8", make<SInt8>(kCFNumberSInt8Type, -128), -128, true},
        {"sint64 in range", make<SInt64>(kCFNumberSInt64Type, 2147483647), 2147483647, true},
        {"sint64 too big", make<SInt64>(kCFNumberSInt64Type, 0x100000001LL), 1, false},
        {"float whole", make<float>(kCFNumberFloat32Type, 3.0f), 3, true},
        {"double fraction", make<double>(kCFNumberFloat64Type, -2.75), -2, false},
        {"double huge", make<double>(kCFNumberFloat64Type, 1e12), 2147483647, false},
        {"double nan", make<double>(kCFNumberFloat64Type, std::nan("")), 0, false},
    };
    for (const auto& c : cases) {
        // The starting value matches none of the expected results, so a conversion that reports a
        // loss without storing anything is caught.
        SInt32 v = 12345;
        EXPECT_EQ(CFNumberGetValue(c.number, kCFNumberSInt32Type, &v) != 0, c.exact) << c.what;
        EXPECT_EQ(v, c.expected) << c.what;
        CFRelease(c.number);
    }
}

TEST(CFNumber, ReadingAsFloats) {
    CFNumberRef tenth = make<double>(kCFNumberFloat64Type, 0.1);
    float f = 0;
    EXPECT_FALSE(CFNumberGetValue(tenth, kCFNumberFloat32Type, &f)); // rounded
    // The nearest float is stored even though the call returned false, so false means inexact
    // here, not untouched.
    EXPECT_EQ(f, 0.1f);
    double d = 0;
    EXPECT_TRUE(CFNumberGetValue(tenth, kCFNumberFloat64Type, &d));
    EXPECT_EQ(d, 0.1);
    CFRelease(tenth);

    CFNumberRef half = make<double>(kCFNumberFloat64Type, 0.5);
    // 0.5 is a power of two, so narrowing it to single precision loses nothing.
    EXPECT_TRUE(CFNumberGetValue(half, kCFNumberFloat32Type, &f));
    EXPECT_EQ(f, 0.5f);
    CFRelease(half);

    CFNumberRef big = make<double>(kCFNumberFloat64Type, 1e300);
    // 1e300 is far above the largest float, about 3.4e38, so the stored result is infinity and the
    // call reports a loss.
    EXPECT_FALSE(CFNumberGetValue(big, kCFNumberFloat32Type, &f));
    EXPECT_TRUE(std::isinf(f));
    CFRelease(big);

    // 2^24 + 1 has no exact single-precision form; 2^53 + 1 has no double form.
    CFNumberRef odd = make<SInt64>(kCFNumberSInt64Type, 16777217);
    EXPECT_FALSE(CFNumberGetValue(odd, kCFNumberFloat32Type, &f));
    // 16777217 needs 25 significant bits. A float has 24 and drops the last one, while a double
    // has 53 and keeps it.
    EXPECT_TRUE(CFNumberGetValue(odd, kCFNumberFloat64Type, &d));
    CFRelease(odd);
    CFNumberRef odder = make<SInt64>(kCFNumberSInt64Type, (SInt64{1} << 53) + 1);
    EXPECT_FALSE(CFNumberGetValue(odder, kCFNumberFloat64Type, &d));
    CFRelease(odder);
    // The lowest value is -2^63, a power of two, so a double holds it exactly although most
    // integers of that size would be rounded.
    CFNumberRef lowest = make<SInt64>(kCFNumberSInt64Type, std::numeric_limits<SInt64>::min());
    EXPECT_TRUE(CFNumberGetValue(lowest, kCFNumberFloat64Type, &d));
    EXPECT_EQ(d, -9223372036854775808.0);
    CFRelease(lowest);
}

TEST(CFNumber, EqualityComparesValuesAcrossTypes) {
    CFNumberRef a = make<SInt32>(kCFNumberSInt32Type, 3);
    CFNumberRef b = make<double>(kCFNumberFloat64Type, 3.0);
    CFNumberRef c = make<double>(kCFNumberFloat64Type, 3.5);
    CFNumberRef n1 = make<double>(kCFNumberFloat64Type, std::nan(""));
    CFNumberRef n2 = make<float>(kCFNumberFloat32Type, std::nanf(""));
    EXPECT_TRUE(CFEqual(a, b));
    EXPECT_FALSE(CFEqual(a, c));
    // Two NaNs count as equal even across widths, unlike with the == operator, so such a number
    // still equals itself.
    EXPECT_TRUE(CFEqual(n1, n2));
    for (CFNumberRef n : {a, b, c, n1, n2})
        CFRelease(n);
}

} // namespace
