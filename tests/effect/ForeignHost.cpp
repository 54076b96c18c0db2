// A host process that carries none of our libraries: it loads the bundle's executable by path,
// resolves the factory and opens, queries and closes one instance through the C interface
// alone. Exit status 0 means the bundle is self-contained.
#include "zkplatform/AudioUnit.h"

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* image = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (image == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    auto factory =
        reinterpret_cast<AudioComponentFactoryFunction>(dlsym(image, "TolvaLiteFactory"));
    if (factory == nullptr) return 1;
    const AudioComponentDescription d{kAudioUnitType_Effect, 0x74766c74, 0x5a6c766b, 0, 0};
    AudioComponentPlugInInterface* plugin = factory(&d);
    static int handle;
    if (plugin == nullptr ||
        plugin->Open(plugin, reinterpret_cast<AudioComponentInstance>(&handle)) != noErr)
        return 1;
    using GetParameter = OSStatus (*)(void*, AudioUnitParameterID, AudioUnitScope, AudioUnitElement,
                                      AudioUnitParameterValue*);
    auto get = reinterpret_cast<GetParameter>(plugin->Lookup(kAudioUnitGetParameterSelect));
    AudioUnitParameterValue meter = 0;
    const bool ok = get != nullptr && get(plugin, 4, kAudioUnitScope_Global, 0, &meter) == noErr &&
                    meter == -20.0f;
    plugin->Close(plugin);
    return ok ? 0 : 1;
}
