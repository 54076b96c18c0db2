// Messages between a processor and its controller when they are two objects: each side is a
// connection point, and a message carries an attribute list. Messages are made by the host
// (IHostApplication::createInstance). Every call: [main].
#pragma once

#include "Unknown.h"

namespace zk::vst3 {

class IAttributeList : public FUnknown {
public:
    static constexpr Uid kIid{0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4};

    using AttrID = const char8*;
    virtual tresult setInt(AttrID id, int64 value) noexcept = 0;
    virtual tresult getInt(AttrID id, int64& value) noexcept = 0;
    virtual tresult setFloat(AttrID id, double value) noexcept = 0;
    virtual tresult getFloat(AttrID id, double& value) noexcept = 0;
    // Zero-terminated UTF-16; getString's size is in bytes.
    virtual tresult setString(AttrID id, const TChar* string) noexcept = 0;
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) noexcept = 0;
    // getBinary's data stays the list's, valid while it lives unchanged.
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) noexcept = 0;
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) noexcept = 0;

protected:
    ~IAttributeList() = default;
};

class IMessage : public FUnknown {
public:
    static constexpr Uid kIid{0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613};

    virtual FIDString getMessageID() noexcept = 0;
    virtual void setMessageID(FIDString id) noexcept = 0;
    virtual IAttributeList* getAttributes() noexcept = 0;

protected:
    ~IMessage() = default;
};

class IConnectionPoint : public FUnknown {
public:
    static constexpr Uid kIid{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1};

    virtual tresult connect(IConnectionPoint* other) noexcept = 0;
    virtual tresult disconnect(IConnectionPoint* other) noexcept = 0;
    virtual tresult notify(IMessage* message) noexcept = 0;

protected:
    ~IConnectionPoint() = default;
};

} // namespace zk::vst3
