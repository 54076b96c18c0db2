// CFData: an immutable copy of the caller's bytes.
#include "cf_object.h"

using namespace zk::cf;

extern "C" {

// Length and byte pointer both come from the one container filled at creation, and no function
// here changes it afterwards.
CFTypeID CFDataGetTypeID(void) {
    return kDataType;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    if (length < 0 || (!bytes && length > 0)) return nullptr;
    return noThrow<CFDataRef>(nullptr, [&] {
        Building<__CFData> d(new __CFData);
        // Skipped for length 0, where bytes may be null; the result is then an empty object, not a
        // null reference.
        if (length > 0) d->bytes.assign(bytes, bytes + length);
        return d.release();
    });
}

CFIndex CFDataGetLength(CFDataRef data) {
    const auto* d = cast<const __CFData>(data, kDataType);
    return d ? static_cast<CFIndex>(d->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    const auto* d = cast<const __CFData>(data, kDataType);
    return d ? d->bytes.data() : nullptr;
}

} // extern "C"
