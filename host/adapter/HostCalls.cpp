#include "HostCalls.h"

#include "zkplatform/AudioUnitHost.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace zk::host {
namespace {

// Executable, its folder, Contents: the folder three path components up, by the rules of
// deleting a URL's last path component ("/a/b/c.so" gives "/a/b/"; nothing can be deleted
// from "/" or from "." and ".."). Empty when the path runs out.
std::string bundleRootOf(std::string path) {
    for (int i = 0; i < 3; ++i) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (path.empty() || path == "/") return {};
        const size_t slash = path.rfind('/');
        const std::string_view last =
            std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
        if (last == "." || last == "..") return {};
        path = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    }
    return path;
}

} // namespace

MainThreadSignal::MainThreadSignal(void (*work)(void*), void* context)
    : item(ZKMainQueueItemCreate(work, context)) {
    if (item == nullptr) throw std::bad_alloc();
}

MainThreadSignal::~MainThreadSignal() {
    ZKMainQueueItemDispose(item);
}

void announceParameterChange(AudioComponentInstance unit, AudioUnitParameterID id) {
    const AudioUnitParameter parameter{unit, id, kAudioUnitScope_Global, 0};
    AUParameterListenerNotify(nullptr, nullptr, &parameter);
}

OSStatus renderUpstream(const AudioUnitConnection& connection, AudioUnitRenderActionFlags* flags,
                        const AudioTimeStamp* timeStamp, UInt32 frames, AudioBufferList* list) {
    return AudioUnitRender(connection.sourceAudioUnit, flags, timeStamp,
                           connection.sourceOutputNumber, frames, list);
}

CFURLRef copyBundleURLContaining(const void* anchor) {
    Dl_info info{};
    if (dladdr(anchor, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return nullptr;
    // The loader reports the path the image was opened by, which may be relative to a working
    // directory the host changes later: anchor it now.
    const std::unique_ptr<char, decltype(&std::free)> absolute(realpath(info.dli_fname, nullptr),
                                                               &std::free);
    const std::string root = bundleRootOf(absolute ? absolute.get() : info.dli_fname);
    if (root.empty()) return nullptr;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(root.data()),
        static_cast<CFIndex>(root.size()), true);
    if (url == nullptr) throw std::bad_alloc(); // a plain path: only memory can be missing
    return url;
}

} // namespace zk::host
