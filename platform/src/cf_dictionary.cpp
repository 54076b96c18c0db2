// CFDictionary: a small ordered list of pairs. With the CFType callbacks keys and values are
// retained and keys compare with CFEqual; with null callbacks both are raw pointers compared
// by identity.
#include "cf_object.h"

using namespace zk::cf;

namespace {

// Keeps the pairs in insertion order and searches them linearly, so a lookup takes time
// proportional to the count. Creation and CFDictionarySetValue both go through setValue, which
// looks for the key first, so equal keys never occupy two entries. The callbacks copied at
// creation decide for the object's whole life how keys compare and what is retained. The mutating
// functions also check isMutable before they touch the entries.
template <typename Records> ContainerCallBacks copyCallBacks(const Records* cb) {
    ContainerCallBacks out;
    if (cb) {
        out.retain = cb->retain;
        out.release = cb->release;
        out.equal = reinterpret_cast<Boolean (*)(const void*, const void*)>(cb->equal);
    }
    return out;
}

__CFDictionary* makeDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                               const CFDictionaryValueCallBacks* valueCallBacks, bool isMutable) {
    auto* d = new __CFDictionary;
    d->keyCallbacks = copyCallBacks(keyCallBacks);
    d->valueCallbacks = copyCallBacks(valueCallBacks);
    d->isMutable = isMutable;
    return d;
}

// Returns a pointer into entries, or null when no key matches. The pointer holds only until
// entries grows or loses an element. The const_cast lets read-only lookups and setValue share one
// search.
std::pair<const void*, const void*>* find(const __CFDictionary* d, const void* key) {
    for (auto& entry : const_cast<__CFDictionary*>(d)->entries)
        if (d->keyCallbacks.same(entry.first, key)) return &entry;
    return nullptr;
}

void setValue(__CFDictionary* d, const void* key, const void* value) {
    if (auto* entry = find(d, key)) {
        // Retain the new value before releasing the old, in case they are the same object.
        const void* old = entry->second;
        // Only the value is replaced: the entry keeps the key object it was first stored with,
        // even if the new key is a different but equal object.
        entry->second = d->valueCallbacks.retainValue(value);
        d->valueCallbacks.releaseValue(old);
        return;
    }
    d->entries.reserve(d->entries.size() + 1); // may throw: nothing retained yet
    // With room reserved, emplace_back does not reallocate, so the references just taken cannot be
    // lost to a failed allocation.
    d->entries.emplace_back(d->keyCallbacks.retainValue(key), d->valueCallbacks.retainValue(value));
}

} // namespace

extern "C" {

CFTypeID CFDictionaryGetTypeID(void) {
    return kDictionaryType;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (numValues < 0 || (numValues > 0 && (!keys || !values))) return nullptr;
    return noThrow<CFDictionaryRef>(nullptr, [&] {
        Building<__CFDictionary> d(makeDictionary(keyCallBacks, valueCallBacks, false));
        // Duplicate keys collapse and the last value wins: keys a, b, a with values 1, 2, 3 give
        // two entries, a with 3 and then b with 2.
        for (CFIndex k = 0; k < numValues; ++k)
            setValue(d.get(), keys[k], values[k]);
        return d.release();
    });
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    // The capacity is checked only for its sign; it neither limits nor preallocates the entries.
    if (capacity < 0) return nullptr;
    return noThrow<CFMutableDictionaryRef>(
        nullptr, [&] { return makeDictionary(keyCallBacks, valueCallBacks, true); });
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
    const auto* d = cast<const __CFDictionary>(dict, kDictionaryType);
    return d ? static_cast<CFIndex>(d->entries.size()) : 0;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) {
    const auto* d = cast<const __CFDictionary>(dict, kDictionaryType);
    return d && find(d, key);
}

// Null can mean an absent key or a stored null value; CFDictionaryGetValueIfPresent tells the two
// apart.
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
    const void* value = nullptr;
    CFDictionaryGetValueIfPresent(dict, key, &value);
    return value;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value) {
    const auto* d = cast<const __CFDictionary>(dict, kDictionaryType);
    const auto* entry = d ? find(d, key) : nullptr;
    if (!entry) return false;
    if (value) *value = entry->second;
    return true;
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
    auto* d = cast<__CFDictionary>(dict, kDictionaryType);
    // Out of memory: the dictionary stays as it was (CFDictionaryContainsKey tells).
    if (d && d->isMutable)
        noThrow(false, [&] {
            setValue(d, key, value);
            return true;
        });
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key) {
    auto* d = cast<__CFDictionary>(dict, kDictionaryType);
    if (!d || !d->isMutable) return;
    auto* entry = find(d, key);
    if (!entry) return;
    // Copied out first, because erase moves later entries into this slot. Releasing after the
    // erase means a release callback finds the pair already gone.
    const auto removed = *entry;
    d->entries.erase(d->entries.begin() + (entry - d->entries.data()));
    d->keyCallbacks.releaseValue(removed.first);
    d->valueCallbacks.releaseValue(removed.second);
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values) {
    const auto* d = cast<const __CFDictionary>(dict, kDictionaryType);
    if (!d) return;
    // Each non-null array needs room for CFDictionaryGetCount elements. Index k in both belongs to
    // the same pair, and no reference is added for the caller.
    for (size_t k = 0; k < d->entries.size(); ++k) {
        if (keys) keys[k] = d->entries[k].first;
        if (values) values[k] = d->entries[k].second;
    }
}

} // extern "C"
