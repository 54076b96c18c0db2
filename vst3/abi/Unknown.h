// The root of every interface (reference counting and asking for another interface of the same
// object) and the initialise/terminate pair that components and controllers share.
#pragma once

#include "Types.h"

namespace zk::vst3 {

class FUnknown {
public:
    static constexpr Uid kIid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};

    // [any thread] Another interface of this object: on kResultOk `*obj` holds it with one
    // reference taken for the caller; else kNoInterface and `*obj` null.
    virtual tresult queryInterface(const TUID iid, void** obj) noexcept = 0;
    // [any thread] The count after the change. A new object starts at 1; the release that
    // reaches 0 destroys it.
    virtual uint32 addRef() noexcept = 0;
    virtual uint32 release() noexcept = 0;

protected:
    ~FUnknown() = default;
};

class IPluginBase : public FUnknown {
public:
    static constexpr Uid kIid{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625};

    // [main] `context` is the host's (IHostApplication, asked for through it). A result other
    // than kResultOk leaves the object to be released without terminate.
    virtual tresult initialize(FUnknown* context) noexcept = 0;
    // [main] The last call before the final release: every host interface given back.
    virtual tresult terminate() noexcept = 0;

protected:
    ~IPluginBase() = default;
};

static_assert(sizeof(FUnknown) == sizeof(void*) && sizeof(IPluginBase) == sizeof(void*),
              "an interface is one table pointer, nothing else");

} // namespace zk::vst3
