/*
 * Keeps two structures in step: a list holds the listeners in the sequence they were added, and a
 * nested hash index holds iterators into that list, so every change must touch both. The list type
 * matters, because its iterators survive the insertion and removal of other elements. Removal
 * reaches its nodes through the index, while a delivery's copy is gathered by scanning the list.
 */
#include "PropertyListeners.h"

namespace zk {

void PropertyListeners::add(const Listener& listener) {
    const Key key{listener.propertyID, listener.proc};
    const bool newKey = index.find(key) == index.end();
    ByUserData& byData = index[key];
    const bool newData = byData.find(listener.userData) == byData.end();
    try {
        std::vector<Position>& positions = byData[listener.userData];
        // Room for the iterator is made before the node goes in, so no failure can leave a node in
        // order that the index does not know.
        positions.reserve(positions.size() + 1);
        order.push_back(listener);
        positions.push_back(std::prev(order.end())); // reserved: cannot throw
    } catch (...) {
        // Leave no empty index entries behind.
        if (newData) byData.erase(listener.userData);
        if (newKey) index.erase(key);
        throw;
    }
}

void PropertyListeners::remove(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) {
    const auto found = index.find(Key{id, proc});
    if (found == index.end()) return;
    for (auto& [userData, positions] : found->second)
        for (const Position p : positions)
            order.erase(p);
    index.erase(found);
}

void PropertyListeners::remove(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                               void* userData) {
    const auto found = index.find(Key{id, proc});
    if (found == index.end()) return;
    ByUserData& byData = found->second;
    const auto entry = byData.find(userData);
    if (entry == byData.end()) return;
    for (const Position p : entry->second)
        order.erase(p);
    byData.erase(entry);
    if (byData.empty()) index.erase(found);
}

std::vector<PropertyListeners::Listener> PropertyListeners::of(AudioUnitPropertyID id) const {
    std::vector<Listener> matching;
    for (const Listener& l : order)
        if (l.propertyID == id) matching.push_back(l);
    return matching;
}

} // namespace zk
