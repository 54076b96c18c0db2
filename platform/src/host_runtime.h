// Internals of the host runtime shared by its files: bundles, the instance table and the
// resolution of an instance handle to the plug-in's interface record.
#pragma once

#include "host_manifest.h"
#include "zkplatform/AudioUnitHost.h"

#include <atomic>
#include <string>

struct ZKBundle {
    std::string path;
    std::string name;
    AudioComponentDescription description{};
    UInt32 version = 0;
    AudioComponentFactoryFunction factory = nullptr;
    // One reference for the opener and one per live instance; the record goes at zero.
    std::atomic<int> refs{1};
};

namespace zk::platform {

void retainBundle(ZKBundle* bundle);
void releaseBundle(ZKBundle* bundle);
void setLastError(std::string message);

// A bundle's executable, loaded, and the manifest that named it.
struct BundleExecutable {
    void* image = nullptr;
    Manifest manifest;
    std::string path;
};

// Reads and checks the bundle's manifest, checks the executable it names is a whole library
// for this processor, and dlopens it. On failure returns the status and says why in `reason`
// (one line, naming the file at fault); the caller reports it with its own prefix.
OSStatus openBundleExecutable(const std::string& bundlePath, BundleExecutable& out,
                              std::string& reason);

// [any thread, lock-free] The interface record behind a handle this runtime opened and has
// not disposed, else null. Never dereferences a handle it did not hand out.
AudioComponentPlugInInterface* resolveInstance(AudioComponentInstance instance);

} // namespace zk::platform
