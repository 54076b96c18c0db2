// The context a host passes to initialize: its name, and the objects it makes for plug-ins
// (messages and attribute lists). Every call: [main].
#pragma once

#include "Unknown.h"

namespace zk::vst3 {

class IHostApplication : public FUnknown {
public:
    static constexpr Uid kIid{0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5};

    virtual tresult getName(String128 name) noexcept = 0;
    // `cid` and `iid` both name the interface wanted (IMessage, IAttributeList).
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) noexcept = 0;

protected:
    ~IHostApplication() = default;
};

} // namespace zk::vst3
