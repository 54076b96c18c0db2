// The property-listener list. Delivery walks the listeners in registration order; removal goes
// through an index by (property, proc) and then userData, so removing one listener costs the
// listeners it names rather than a walk of the whole list (a host that registers one listener
// per object and removes them one by one stays linear).
#pragma once

#include "zkplatform/AudioUnit.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace zk {

class PropertyListeners {
public:
    struct Listener {
        AudioUnitPropertyID propertyID;
        AudioUnitPropertyListenerProc proc;
        void* userData;
    };

    // Appends; duplicates are kept and called as often as added. Out of memory it throws
    // std::bad_alloc and changes nothing.
    void add(const Listener& listener);
    // Every listener of this property and proc, whatever its userData.
    void remove(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc);
    // Every listener of exactly this triple.
    void remove(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData);
    // The listeners of one property in registration order: a copy, so that a callback may add
    // or remove listeners while a delivery walks it.
    std::vector<Listener> of(AudioUnitPropertyID id) const;
    size_t size() const { return order.size(); }
    bool empty() const { return order.empty(); }

private:
    using Position = std::list<Listener>::iterator;
    struct Key {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept {
            const auto p = reinterpret_cast<std::uintptr_t>(k.proc);
            return std::hash<std::uintptr_t>{}(p ^ (std::uintptr_t{k.id} * 0x9E3779B97F4A7C15u));
        }
    };
    using ByUserData = std::unordered_map<void*, std::vector<Position>>;

    std::list<Listener> order;
    std::unordered_map<Key, ByUserData, KeyHash> index;
};

} // namespace zk
