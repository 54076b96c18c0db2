// Reference counts, containers and null safety of the CoreFoundation subset.
#include "zkplatform/CoreFoundation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns null for text that is not valid UTF-8, which the malformed input test relies on.
// Otherwise the caller owns the string.
CFStringRef str(const char* s) {
    return CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8);
}

// The value is copied during the call, so passing the address of the parameter is enough.
CFNumberRef i32(SInt32 v) {
    return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
}

TEST(CFObjects, RetainAndReleaseCount) {
    CFStringRef s = str("x");
    EXPECT_EQ(CFGetRetainCount(s), 1);
    // CFRetain hands back its argument, so a caller can retain and store in one expression.
    EXPECT_EQ(CFRetain(s), s);
    EXPECT_EQ(CFGetRetainCount(s), 2);
    CFRelease(s);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s); // frees; the sanitizer build catches a leak or double free
}

TEST(CFObjects, TypeIDsAreDistinctAndMatchTheObject) {
    CFStringRef s = str("a");
    CFNumberRef n = i32(1);
    const UInt8 bytes[] = {1, 2};
    CFDataRef d = CFDataCreate(nullptr, bytes, 2);
    // A null list is valid when the count is zero and gives an empty array. The dictionary on the
    // next line is made the same way.
    CFArrayRef a = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    CFDictionaryRef dict = CFDictionaryCreate(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    // Only the first byte is used, as a path of one character. Its content does not matter because
    // the test looks only at the type.
    CFURLRef u = CFURLCreateFromFileSystemRepresentation(nullptr, bytes, 1, false);
    const struct {
        CFTypeRef object;
        CFTypeID expected;
    } cases[] = {
        {s, CFStringGetTypeID()}, {n, CFNumberGetTypeID()}, {kCFBooleanTrue, CFBooleanGetTypeID()},
        {d, CFDataGetTypeID()},   {a, CFArrayGetTypeID()},  {dict, CFDictionaryGetTypeID()},
        {u, CFURLGetTypeID()}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(CFGetTypeID(cases[i].object), cases[i].expected) << i;
        // Compares each ID with those of the other types, so two types sharing an ID would fail
        // even if each object matched its own entry.
        for (size_t j = 0; j < std::size(cases); ++j) {
            if (i == j) continue;
            EXPECT_NE(cases[i].expected, cases[j].expected) << i << " " << j;
        }
    }
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);
    for (const auto& c : cases) {
        // The boolean is a shared constant that this test did not create, so it has no reference
        // to give back.
        if (c.object != kCFBooleanTrue) CFRelease(c.object);
    }
}

TEST(CFObjects, NullArgumentsAreHarmless) {
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    CFRelease(nullptr);
    EXPECT_EQ(CFGetRetainCount(nullptr), 0);
    // Null equals nothing, not even another null, so a true result from CFEqual implies two real
    // objects.
    EXPECT_FALSE(CFEqual(nullptr, nullptr));
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFStringGetLength(nullptr), 0);
    // Serves first as an output buffer and further down as an arbitrary non-null address for keys
    // and values.
    char buf[4] = "abc";
    EXPECT_FALSE(CFStringGetCString(nullptr, buf, 4, kCFStringEncodingUTF8));
    EXPECT_EQ(CFStringGetCStringPtr(nullptr, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFStringCreateCopy(nullptr, nullptr), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
    SInt32 v = 7;
    EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberSInt32Type, &v));
    EXPECT_FALSE(CFBooleanGetValue(nullptr));
    // A null pointer is refused because the length is 3. With length 0 it is accepted and gives an
    // empty object, as the data test checks.
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 3), nullptr);
    EXPECT_EQ(CFDataGetLength(nullptr), 0);
    EXPECT_EQ(CFDataGetBytePtr(nullptr), nullptr);
    EXPECT_EQ(CFDictionaryGetCount(nullptr), 0);
    EXPECT_EQ(CFDictionaryGetValue(nullptr, buf), nullptr);
    CFDictionarySetValue(nullptr, buf, buf);
    CFDictionaryRemoveValue(nullptr, buf);
    EXPECT_EQ(CFArrayGetCount(nullptr), 0);
    EXPECT_EQ(CFArrayGetValueAtIndex(nullptr, 0), nullptr);
    CFArrayAppendValue(nullptr, buf);
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, nullptr, 3, false), nullptr);
    EXPECT_EQ(CFURLCreateCopyDeletingLastPathComponent(nullptr, nullptr), nullptr);
    EXPECT_EQ(CFURLCopyFileSystemPath(nullptr, kCFURLPOSIXPathStyle), nullptr);
    UInt8 path[8];
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(nullptr, true, path, 8));

    // An object of the wrong type is refused, not misread.
    CFNumberRef n = i32(3);
    // The casts get past the compiler, so only a check of the object's own type at run time can
    // produce these results. The answers are the same ones a null argument gives.
    EXPECT_EQ(CFStringGetLength(reinterpret_cast<CFStringRef>(n)), 0);
    EXPECT_EQ(CFDictionaryGetCount(reinterpret_cast<CFDictionaryRef>(n)), 0);
    EXPECT_EQ(CFDataGetBytePtr(reinterpret_cast<CFDataRef>(n)), nullptr);
    CFRelease(n);
}

TEST(CFObjects, BooleansAreImmortal) {
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    // Three releases with no matching retain would destroy an ordinary object. The constant has to
    // stay readable afterwards.
    for (int k = 0; k < 3; ++k)
        CFRelease(kCFBooleanTrue);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
}

TEST(CFString, LengthInUtf16UnitsAndRoundTrip) {
    // The length counts UTF-16 units, not bytes or characters. The second-last row is 3 bytes but
    // 1 unit, and the last is 6 bytes but 4 units: two for the surrogate pair, one for the space
    // and one for x.
    const struct {
        const char* utf8;
        CFIndex units;
    } cases[] = {{"", 0},
                 {"BASS", 4},
                 {"\xC3\xA9t\xC3\xA9", 3},   // two-byte sequences
                 {"\xE2\x82\xAC", 1},        // three bytes
                 {"\xF0\x9F\x8E\xB8 x", 4}}; // outside the BMP: a surrogate pair
    for (const auto& c : cases) {
        CFStringRef s = str(c.utf8);
        ASSERT_NE(s, nullptr) << c.utf8;
        EXPECT_EQ(CFStringGetLength(s), c.units) << c.utf8;
        char buffer[32];
        ASSERT_TRUE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8));
        EXPECT_STREQ(buffer, c.utf8);
        // The returned pointer refers to storage owned by the string, so it has to be read before
        // the release below.
        EXPECT_STREQ(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), c.utf8);
        CFRelease(s);
    }
}

TEST(CFString, MalformedUtf8IsRefused) {
    // In order: a two-byte sequence cut short, a lone continuation byte, an overlong form of the
    // slash, the surrogate U+D800, the value 0x110000 just past the last code point, an invalid
    // byte after good text, and a three-byte sequence missing its last byte.
    for (const char* bad :
         {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok\xFF", "\xE2\x82"})
        EXPECT_EQ(str(bad), nullptr) << std::string(bad).size();
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "abc", 0x1234), nullptr); // unknown encoding
}

TEST(CFString, CStringNeedsRoomForTheTerminator) {
    CFStringRef s = str("TUBE");
    char buffer[5];
    // The four letters alone would fit in 4 bytes, but the terminating zero needs a fifth, so 4 is
    // refused and 5 is exactly enough.
    EXPECT_FALSE(CFStringGetCString(s, buffer, 4, kCFStringEncodingUTF8));
    EXPECT_TRUE(CFStringGetCString(s, buffer, 5, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "TUBE");
    CFRelease(s);
}

TEST(CFString, CopyEqualityAndOrder) {
    CFStringRef a = str("HIGH");
    CFStringRef copy = CFStringCreateCopy(nullptr, a);
    CFStringRef b = str("BASS");
    // The copy is a separate object even though the source cannot change, so each needs its own
    // release.
    EXPECT_NE(a, copy);
    EXPECT_TRUE(CFEqual(a, copy));
    EXPECT_FALSE(CFEqual(a, b));
    EXPECT_EQ(CFStringCompare(a, copy, 0), kCFCompareEqualTo);
    // B sorts before H, so BASS is less than HIGH, and swapping the arguments must reverse the
    // answer.
    EXPECT_EQ(CFStringCompare(b, a, 0), kCFCompareLessThan);
    EXPECT_EQ(CFStringCompare(a, b, 0), kCFCompareGreaterThan);
    CFRelease(a);
    CFRelease(copy);
    CFRelease(b);
}

TEST(CFData, CopiesTheCallersBytes) {
    UInt8 bytes[] = {'Z', 'K', 'W', 'p'};
    CFDataRef d = CFDataCreate(nullptr, bytes, 4);
    // Changes the source after creation. The comparison below still finds the Z, which proves that
    // the object holds its own bytes.
    bytes[0] = 0;
    ASSERT_EQ(CFDataGetLength(d), 4);
    EXPECT_EQ(std::memcmp(CFDataGetBytePtr(d), "ZKWp", 4), 0);
    CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(CFDataGetLength(empty), 0);
    // A negative length is refused even when the pointer is valid.
    EXPECT_EQ(CFDataCreate(nullptr, bytes, -1), nullptr);
    CFRelease(d);
    CFRelease(empty);
}

} // namespace

namespace {

// Four threads each make 20000 matched retain and release pairs, so the count must end where it
// began. If updates were not atomic, some would be lost and the final count would drift, or the
// string could be freed while still in use.
TEST(CFObjects, ReferenceCountsAreThreadSafe) {
    CFStringRef s = CFStringCreateWithCString(nullptr, "shared", kCFStringEncodingUTF8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([s] {
            // The test keeps its own reference throughout, so no release in this loop can be the
            // last one.
            for (int k = 0; k < 20000; ++k) {
                CFRetain(s);
                CFRelease(s);
            }
        });
    // The count settles only when all threads have finished, and destroying a std::thread that was
    // not joined would end the program.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);
}

} // namespace
