// Dictionaries and arrays: what the callbacks retain, how keys compare, what removal frees.
#include "zkplatform/CoreFoundation.h"

#include <gtest/gtest.h>

namespace {

// Returns a new string with a retain count of one, which the calling test has to release.
CFStringRef str(const char* s) {
    return CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8);
}

// With these callbacks the dictionary retains what it stores and compares keys by content. The
// tests that count references or look up by an equal key depend on both.
CFMutableDictionaryRef typedDictionary() {
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

TEST(CFDictionary, RetainsKeysAndValuesAndMatchesEqualKeys) {
    CFMutableDictionaryRef dict = typedDictionary();
    CFStringRef key = str("name");
    CFStringRef value = str("Untitled");
    CFDictionarySetValue(dict, key, value);
    // One reference belongs to the test and one to the dictionary.
    EXPECT_EQ(CFGetRetainCount(key), 2);
    EXPECT_EQ(CFGetRetainCount(value), 2);

    CFStringRef sameKey = str("name"); // another object, equal content
    EXPECT_EQ(CFDictionaryGetValue(dict, sameKey), value);
    EXPECT_TRUE(CFDictionaryContainsKey(dict, sameKey));
    const void* out = nullptr;
    EXPECT_TRUE(CFDictionaryGetValueIfPresent(dict, sameKey, &out));
    EXPECT_EQ(out, value);
    CFStringRef other = str("data");
    EXPECT_FALSE(CFDictionaryGetValueIfPresent(dict, other, &out));
    EXPECT_EQ(CFDictionaryGetValue(dict, other), nullptr);

    // The test still owns a reference to key and value, so both outlive the dictionary and their
    // counts can be read afterwards.
    CFRelease(dict);
    EXPECT_EQ(CFGetRetainCount(key), 1);
    EXPECT_EQ(CFGetRetainCount(value), 1);
    for (CFTypeRef o : {CFTypeRef(key), CFTypeRef(value), CFTypeRef(sameKey), CFTypeRef(other)})
        CFRelease(o);
}

TEST(CFDictionary, ReplacingAValueReleasesTheOldOne) {
    CFMutableDictionaryRef dict = typedDictionary();
    CFStringRef key = str("k");
    CFStringRef first = str("1");
    CFStringRef second = str("2");
    CFDictionarySetValue(dict, key, first);
    CFDictionarySetValue(dict, key, second);
    // The second set replaces the entry instead of adding one. first falls from 2 back to the
    // test's own reference, and second rises to 2.
    EXPECT_EQ(CFDictionaryGetCount(dict), 1);
    EXPECT_EQ(CFGetRetainCount(first), 1);
    EXPECT_EQ(CFGetRetainCount(second), 2);
    // Setting the value it already holds keeps it alive.
    CFRelease(second);
    // The dictionary now holds the only reference to second. The setter therefore has to secure
    // the incoming value before it lets go of the old one: both are the same object, and releasing
    // first would take its count from 1 to 0 and free it.
    CFDictionarySetValue(dict, key, CFDictionaryGetValue(dict, key));
    EXPECT_EQ(CFGetRetainCount(CFDictionaryGetValue(dict, key)), 1);
    // Removal gives up the references to both key and value. For second this was the last one, so
    // it is freed here and must not be released with the others below.
    CFDictionaryRemoveValue(dict, key);
    EXPECT_EQ(CFDictionaryGetCount(dict), 0);
    EXPECT_EQ(CFGetRetainCount(key), 1);
    CFRelease(dict);
    CFRelease(key);
    CFRelease(first);
}

TEST(CFDictionary, NullCallbacksUseRawPointerIdentity) {
    // Without callbacks nothing is retained and keys are compared by address, so keys and values
    // need not be objects at all. The addresses of two plain ints serve as well as a string.
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
    static int a, b;
    CFStringRef key = str("k");
    CFStringRef equalKey = str("k");
    CFDictionarySetValue(dict, &a, &b);
    CFDictionarySetValue(dict, key, &b);
    EXPECT_EQ(CFGetRetainCount(key), 1);
    EXPECT_EQ(CFDictionaryGetValue(dict, &a), &b);
    // equalKey has the same text as key but another address, so this lookup misses, unlike the one
    // with sameKey in the first test.
    EXPECT_EQ(CFDictionaryGetValue(dict, equalKey), nullptr);
    EXPECT_EQ(CFDictionaryGetCount(dict), 2);
    CFRelease(dict);
    CFRelease(key);
    CFRelease(equalKey);
}

TEST(CFDictionary, ImmutableCreateAndKeysAndValues) {
    CFStringRef k1 = str("version"), k2 = str("type");
    SInt32 zero = 0, type = 0x61756678;
    CFNumberRef v1 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &zero);
    CFNumberRef v2 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &type);
    const void* keys[] = {k1, k2};
    const void* values[] = {v1, v2};
    CFDictionaryRef dict = CFDictionaryCreate(
        nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    ASSERT_EQ(CFDictionaryGetCount(dict), 2);
    const void* outKeys[2] = {};
    const void* outValues[2] = {};
    CFDictionaryGetKeysAndValues(dict, outKeys, outValues);
    // The pairs are expected in the order they were passed to the create call, with outKeys and
    // outValues matching index by index.
    EXPECT_EQ(outKeys[0], k1);
    EXPECT_EQ(outValues[1], v2);
    // An immutable dictionary ignores writes.
    CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(dict), k1, v2);
    // The lookup still gives v1, so the ignored write neither replaced the value nor added an
    // entry.
    EXPECT_EQ(CFDictionaryGetValue(dict, k1), v1);

    // The copy is filled in the opposite order, k2 before k1, so equality must not depend on
    // insertion order. With one entry out of two the dictionaries differ, and the second entry
    // makes them equal.
    CFMutableDictionaryRef copy = typedDictionary();
    CFDictionarySetValue(copy, k2, v2);
    EXPECT_FALSE(CFEqual(dict, copy));
    CFDictionarySetValue(copy, k1, v1);
    EXPECT_TRUE(CFEqual(dict, copy));
    for (CFTypeRef o : {CFTypeRef(dict), CFTypeRef(copy), CFTypeRef(k1), CFTypeRef(k2),
                        CFTypeRef(v1), CFTypeRef(v2)})
        CFRelease(o);
}

TEST(CFArray, TypedArraysRetainRawArraysDoNot) {
    CFStringRef s = str("preset");
    CFMutableArrayRef typed = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(typed, s);
    EXPECT_EQ(CFGetRetainCount(s), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(typed, 0), s);
    // The array has one element, so 0 is its only valid index. Positions past the end and negative
    // ones give null instead of reading outside the storage.
    EXPECT_EQ(CFArrayGetValueAtIndex(typed, 1), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(typed, -1), nullptr);
    CFRelease(typed);
    EXPECT_EQ(CFGetRetainCount(s), 1);

    // Raw pointers to records that are not objects at all, as the factory-preset list holds.
    struct Record {
        SInt32 number;
        CFStringRef name;
    } records[2] = {{0, s}, {1, s}};
    // The array stores only the addresses and never touches what they point at, so the records
    // have to outlive it. Retaining one would treat a plain struct as an object.
    CFMutableArrayRef raw = CFArrayCreateMutable(nullptr, 2, nullptr);
    for (auto& r : records)
        CFArrayAppendValue(raw, &r);
    EXPECT_EQ(CFArrayGetCount(raw), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(raw, 1), &records[1]);
    CFRelease(raw);

    const void* values[] = {s, s};
    CFArrayRef fixed = CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks);
    // The same object stored twice is retained twice, which with the test's own reference makes 3.
    EXPECT_EQ(CFGetRetainCount(s), 3);
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(fixed), s); // immutable: ignored
    EXPECT_EQ(CFArrayGetCount(fixed), 2);
    CFRelease(fixed);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);
}

TEST(CFArray, ReleasingTheLastReferenceReleasesNestedContainers) {
    CFStringRef s = str("inner");
    CFMutableDictionaryRef inner = typedDictionary();
    CFDictionarySetValue(inner, s, s);
    CFMutableArrayRef outer = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(outer, inner);
    CFRelease(inner);
    // One reference is the test's and two are the inner dictionary's, which uses s as both key and
    // value. The dictionary itself is now kept alive by outer alone.
    EXPECT_EQ(CFGetRetainCount(s), 3);
    // Freeing outer drops the last reference to inner, and freeing inner drops its two references
    // to s, so the count goes from 3 to 1.
    CFRelease(outer);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);
}

} // namespace
