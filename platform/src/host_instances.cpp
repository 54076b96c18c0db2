// The instance table. Handles are addresses inside one static table, so telling our handles
// from a foreign host's takes an address comparison and an atomic load: no lock and no
// dereference of a pointer we did not hand out, which keeps AudioUnitRender (called from the
// render thread to pull a connected unit) lock-free.
#include "host_runtime.h"

#include <cstdint>
#include <mutex>

namespace zk::platform {
namespace {

// What an AudioComponentInstance handle points at.
struct InstanceSlot {
    std::atomic<AudioComponentPlugInInterface*> plugin{nullptr}; // null unless open
    ZKBundle* bundle = nullptr;                                  // guarded by slotMutex
    bool taken = false;                                          // guarded by slotMutex
};

InstanceSlot table[kZKMaxInstances];
std::mutex slotMutex;
size_t nextSlot = 0; // slots are handed out round-robin so a stale handle is not reused at once

InstanceSlot* slotOf(AudioComponentInstance instance) {
    const auto address = reinterpret_cast<std::uintptr_t>(instance);
    const auto first = reinterpret_cast<std::uintptr_t>(&table[0]);
    if (address < first) return nullptr;
    const auto offset = address - first;
    if (offset % sizeof(InstanceSlot) != 0) return nullptr;
    const auto index = offset / sizeof(InstanceSlot);
    return index < kZKMaxInstances ? &table[index] : nullptr;
}

InstanceSlot* takeSlot() {
    std::lock_guard lock(slotMutex);
    for (size_t k = 0; k < kZKMaxInstances; ++k) {
        auto& slot = table[(nextSlot + k) % kZKMaxInstances];
        if (slot.taken) continue;
        slot.taken = true;
        nextSlot = (nextSlot + k + 1) % kZKMaxInstances;
        return &slot;
    }
    return nullptr;
}

void freeSlot(InstanceSlot* slot) {
    std::lock_guard lock(slotMutex);
    slot->bundle = nullptr;
    slot->taken = false;
}

} // namespace

AudioComponentPlugInInterface* resolveInstance(AudioComponentInstance instance) {
    auto* slot = slotOf(instance);
    return slot ? slot->plugin.load(std::memory_order_acquire) : nullptr;
}

} // namespace zk::platform

using namespace zk::platform;

extern "C" {

OSStatus AudioComponentInstanceNew(ZKBundleRef bundle, AudioComponentInstance* outInstance) {
    if (!bundle || !outInstance) return paramErr;
    *outInstance = nullptr;
    auto* slot = takeSlot();
    if (!slot) {
        setLastError("too many open instances");
        return memFullErr;
    }
    // No exception may cross into the host: a plug-in that throws counts as out of memory.
    AudioComponentPlugInInterface* plugin = nullptr;
    try {
        plugin = bundle->factory(&bundle->description);
    } catch (...) {
        plugin = nullptr;
    }
    if (!plugin || !plugin->Open || !plugin->Close || !plugin->Lookup) {
        freeSlot(slot);
        setLastError("the factory returned no usable interface");
        return memFullErr;
    }
    // The plug-in may call back with its handle during Open; until Open succeeds the handle
    // resolves to nothing and such calls get paramErr.
    const auto handle = reinterpret_cast<AudioComponentInstance>(slot);
    OSStatus status = memFullErr;
    try {
        status = plugin->Open(plugin, handle);
    } catch (...) {
        status = memFullErr;
    }
    if (status != noErr) {
        try {
            plugin->Close(plugin);
        } catch (...) {
        }
        freeSlot(slot);
        return status;
    }
    retainBundle(bundle);
    {
        std::lock_guard lock(slotMutex);
        slot->bundle = bundle;
    }
    slot->plugin.store(plugin, std::memory_order_release);
    *outInstance = handle;
    return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
    auto* slot = slotOf(instance);
    if (!slot) return paramErr;
    AudioComponentPlugInInterface* plugin =
        slot->plugin.exchange(nullptr, std::memory_order_acq_rel);
    if (!plugin) return paramErr;
    OSStatus status = noErr;
    try {
        status = plugin->Close(plugin);
    } catch (...) {
        status = memFullErr;
    }
    ZKBundle* bundle = nullptr;
    {
        std::lock_guard lock(slotMutex);
        bundle = slot->bundle;
    }
    freeSlot(slot);
    if (bundle) releaseBundle(bundle);
    return status;
}

} // extern "C"
