// CFURL for file-system paths only. A directory URL keeps a trailing '/', as on the platform;
// the file-system representation drops it again (except for the root).
#include "cf_object.h"

#include <cstring>

using namespace zk::cf;

namespace {

// Builds and takes apart path URLs, with makeURL as the one place where they are created. It
// enforces the rule the other functions build on: a directory path ends in '/' and its flag agrees
// with that. Functions that hand a path out, or look for its last component, first work on a copy
// stripped of trailing slashes. Allocation failures inside these steps are turned into null or
// false by noThrow, and each URL returned is a new object whose reference belongs to the caller.
__CFURL* makeURL(std::string path, bool isDirectory) {
    if (path.empty()) return nullptr;
    if (isDirectory && path.back() != '/') path += '/';
    auto* u = new __CFURL;
    // A path already ending in '/' becomes a directory even if the caller said otherwise. This
    // must be read before the move below empties `path`.
    u->isDirectory = isDirectory || path.back() == '/';
    u->path = std::move(path); // moves: nothing left to throw
    return u;
}

std::string withoutTrailingSlashes(std::string path) {
    // The size test keeps the root: "/a//" becomes "/a", but "//" stops at "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

extern "C" {

CFTypeID CFURLGetTypeID(void) {
    return kURLType;
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory) {
    if (!buffer || bufLen <= 0) return nullptr;
    return noThrow<CFURLRef>(nullptr, [&]() -> CFURLRef {
        std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
        // The length is explicit, so a zero byte could sit inside the path, and code reading it as
        // a C string would see a shorter path.
        if (path.find('\0') != std::string::npos) return nullptr;
        return makeURL(std::move(path), isDirectory);
    });
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory) {
    const auto* s = cast<const __CFString>(filePath, kStringType);
    if (!s || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    return noThrow<CFURLRef>(nullptr, [&] { return makeURL(s->utf8, isDirectory); });
}

// "/a/b/c.so" gives "/a/b/", "/a/b/" gives "/a/", "a" gives "./". There is nothing to delete
// from "/" or from a path ending in "." or "..": those give null rather than a wrong folder.
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
    const auto* u = cast<const __CFURL>(url, kURLType);
    if (!u) return nullptr;
    return noThrow<CFURLRef>(nullptr, [&]() -> CFURLRef {
        // Stripping first makes "/a/b/" yield "b" as its last component instead of an empty one.
        const std::string path = withoutTrailingSlashes(u->path);
        if (path == "/") return nullptr;
        const size_t slash = path.rfind('/');
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        // Cutting ".." off "/a/.." would give "/a/", which is not the parent of the folder that
        // path means.
        if (last == "." || last == "..") return nullptr;
        if (slash == std::string::npos) return makeURL("./", true);
        // The slash is kept, so "/a", with its slash at 0, gives "/" and not an empty path, which
        // makeURL would refuse.
        return makeURL(path.substr(0, slash + 1), true);
    });
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
    const auto* u = cast<const __CFURL>(url, kURLType);
    if (!u || !buffer || maxBufLen <= 0) return false;
    return noThrow<Boolean>(false, [&]() -> Boolean {
        const std::string path = withoutTrailingSlashes(u->path);
        // The size is that of the stripped path plus its terminator: "/a/" is written as "/a" and
        // needs 3 bytes.
        if (path.size() + 1 > static_cast<size_t>(maxBufLen)) return false;
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        return true;
    });
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle) {
    const auto* u = cast<const __CFURL>(url, kURLType);
    if (!u || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    return noThrow<CFStringRef>(nullptr, [&] {
        const std::string path = withoutTrailingSlashes(u->path);
        // URLs made from raw bytes are not checked for encoding, but a string is, so a path that
        // is not valid UTF-8 gives null here.
        return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                       static_cast<CFIndex>(path.size()), kCFStringEncodingUTF8,
                                       false);
    });
}

// Reports the flag set at creation; the disk is not consulted.
Boolean CFURLHasDirectoryPath(CFURLRef url) {
    const auto* u = cast<const __CFURL>(url, kURLType);
    return u && u->isDirectory;
}

} // extern "C"
