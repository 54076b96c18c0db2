// File URLs: how a bundle's root is found from its executable's path, and the clock.
#include "zkplatform/CoreFoundation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

// The length is passed separately, so no terminator is needed. An empty path gives null, and
// otherwise the caller releases the URL.
CFURLRef fileURL(const std::string& path, bool isDirectory) {
    return CFURLCreateFromFileSystemRepresentation(nullptr,
                                                   reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), isDirectory);
}

// Borrows the URL and does not release it. A path that does not fit in 255 characters plus the
// terminator gives the marker text, which none of the expected paths equals.
std::string pathOf(CFURLRef url) {
    char buffer[256];
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer),
                                          sizeof buffer))
        return "<none>";
    return buffer;
}

TEST(CFURL, DeletingTheLastComponent) {
    // Trailing and doubled slashes do not count as components, so /opt//x// gives /opt. A single
    // relative name gives a dot, and the root has no parent. For /opt/.. there is no result, since
    // dropping the dots would leave /opt, which lies below the folder the path names.
    const struct {
        const char* path;
        bool isDirectory;
        const char* parent; // nullptr: no URL
    } cases[] = {
        {"/opt/x/TolvaLite.component/Contents/x86_64-linux/TolvaLite.so", false,
         "/opt/x/TolvaLite.component/Contents/x86_64-linux"},
        {"/opt/x/", true, "/opt"},
        {"/opt//x//", true, "/opt"},
        {"/opt", false, "/"},
        {"/", true, nullptr},
        {"rel/a.so", false, "rel"},
        {"a.so", false, "."},
        {"/opt/..", true, nullptr},
    };
    for (const auto& c : cases) {
        CFURLRef url = fileURL(c.path, c.isDirectory);
        ASSERT_NE(url, nullptr) << c.path;
        CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
        if (c.parent) {
            ASSERT_NE(parent, nullptr) << c.path;
            EXPECT_EQ(pathOf(parent), c.parent) << c.path;
            EXPECT_TRUE(CFURLHasDirectoryPath(parent));
        } else {
            EXPECT_EQ(parent, nullptr) << c.path;
        }
        CFRelease(url);
        if (parent) CFRelease(parent);
    }
}

TEST(CFURL, ThreeDeletionsFromTheExecutableGiveTheBundleRoot) {
    CFURLRef url = fileURL("/b/TolvaLite.component/Contents/x86_64-linux/TolvaLite.so", false);
    // The three steps remove TolvaLite.so, x86_64-linux and Contents in turn. A different folder
    // depth in the bundle would need a different number of steps.
    for (int k = 0; k < 3; ++k) {
        CFURLRef up = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
        // The old URL is released only after its parent has been made from it, so url owns exactly
        // one reference at the end of each step.
        CFRelease(url);
        url = up;
        ASSERT_NE(url, nullptr);
    }
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    EXPECT_STREQ(CFStringGetCStringPtr(path, kCFStringEncodingUTF8), "/b/TolvaLite.component");
    CFRelease(path);
    CFRelease(url);
}

TEST(CFURL, RepresentationNeedsRoomAndStringRoundTrip) {
    CFURLRef url = fileURL("/tmp/a", false);
    // The path has six characters and needs a seventh byte for the terminator, so this buffer is
    // one too small and the next fits exactly.
    UInt8 small[6];
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, small, sizeof small));
    UInt8 exact[7];
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, exact, sizeof exact));
    CFStringRef s = CFStringCreateWithCString(nullptr, "/tmp/a", kCFStringEncodingUTF8);
    CFURLRef again = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, false);
    // A URL made from raw bytes and one made from a string are equal when they hold the same path
    // and directory flag.
    EXPECT_TRUE(CFEqual(url, again));
    EXPECT_EQ(fileURL("", false), nullptr);
    for (CFTypeRef o : {CFTypeRef(url), CFTypeRef(s), CFTypeRef(again)})
        CFRelease(o);
}

TEST(CFAbsoluteTime, CountsFrom2001) {
    const double now = CFAbsoluteTimeGetCurrent();
    const double unix = static_cast<double>(std::time(nullptr));
    // The subtracted constant is the number of seconds from the start of 1970 to the start of
    // 2001: 11323 days of 86400 seconds. std::time drops the fraction of a second and the two
    // clocks are read one after the other, so the tolerance is 2 seconds.
    EXPECT_NEAR(now, unix - 978307200.0, 2.0);
}

} // namespace
