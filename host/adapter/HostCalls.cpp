#include "HostCalls.h"

#include "zkplatform/AudioUnitHost.h"
#include "zkplatform/Dispatch.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace zk::host {
namespace {

void deliverParameterChange(void* context) {
    auto* parameter = static_cast<AudioUnitParameter*>(context);
    AUParameterListenerNotify(nullptr, nullptr, parameter);
    delete parameter;
}

} // namespace

void postParameterChange(AudioComponentInstance unit, AudioUnitParameterID id) {
    auto* parameter = new (std::nothrow) AudioUnitParameter{unit, id, kAudioUnitScope_Global, 0};
    if (parameter == nullptr) return; // the value is stored; only the courtesy notification is lost
    dispatch_async_f(dispatch_get_main_queue(), parameter, &deliverParameterChange);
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
    char* absolute = realpath(info.dli_fname, nullptr);
    const char* file = absolute != nullptr ? absolute : info.dli_fname;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(file),
        static_cast<CFIndex>(std::strlen(file)), false);
    std::free(absolute);
    // Executable, its folder, Contents: three components up is the bundle's root.
    for (int i = 0; i < 3 && url != nullptr; ++i) {
        CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url);
        CFRelease(url);
        url = parent;
    }
    return url;
}

} // namespace zk::host
