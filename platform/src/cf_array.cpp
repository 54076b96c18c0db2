// CFArray: with the CFType callbacks it retains what it holds; with null callbacks it holds
// raw pointers (the factory-preset list points at records it does not own).
#include "cf_object.h"

using namespace zk::cf;

namespace {

ContainerCallBacks copyCallBacks(const CFArrayCallBacks* cb) {
    ContainerCallBacks out;
    if (cb) {
        out.retain = cb->retain;
        out.release = cb->release;
        out.equal = reinterpret_cast<Boolean (*)(const void*, const void*)>(cb->equal);
    }
    return out;
}

} // namespace

extern "C" {

CFTypeID CFArrayGetTypeID(void) {
    return kArrayType;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
    if (numValues < 0 || (!values && numValues > 0)) return nullptr;
    return noThrow<CFArrayRef>(nullptr, [&] {
        Building<__CFArray> a(new __CFArray);
        a->callbacks = copyCallBacks(callBacks);
        a->values.reserve(static_cast<size_t>(numValues)); // nothing retained before this
        for (CFIndex k = 0; k < numValues; ++k)
            a->values.push_back(a->callbacks.retainValue(values[k]));
        return a.release();
    });
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks) {
    if (capacity < 0) return nullptr;
    return noThrow<CFMutableArrayRef>(nullptr, [&] {
        auto* a = new __CFArray;
        a->callbacks = copyCallBacks(callBacks);
        a->isMutable = true;
        return a;
    });
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    const auto* a = cast<const __CFArray>(array, kArrayType);
    return a ? static_cast<CFIndex>(a->values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    const auto* a = cast<const __CFArray>(array, kArrayType);
    if (!a || index < 0 || static_cast<size_t>(index) >= a->values.size()) return nullptr;
    return a->values[static_cast<size_t>(index)];
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
    auto* a = cast<__CFArray>(array, kArrayType);
    if (!a || !a->isMutable) return;
    // Out of memory: the array stays as it was (CFArrayGetCount tells).
    if (!noThrow(false, [&] {
            a->values.reserve(a->values.size() + 1);
            return true;
        }))
        return;
    a->values.push_back(a->callbacks.retainValue(value));
}

} // extern "C"
