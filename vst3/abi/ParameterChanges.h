// Parameter changes within a block: one queue of (offset, value) points per changed parameter.
// The host implements both for the input list and for the output list a processor writes.
// Every call: [audio] (real-time on both sides).
#pragma once

#include "Unknown.h"

namespace zk::vst3 {

class IParamValueQueue : public FUnknown {
public:
    static constexpr Uid kIid{0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA};

    virtual ParamID getParameterId() noexcept = 0;
    virtual int32 getPointCount() noexcept = 0;
    // Points in rising offset order; the value holds from its offset on (a host may also mean
    // a line between points).
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) noexcept = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) noexcept = 0;

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown {
public:
    static constexpr Uid kIid{0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D};

    virtual int32 getParameterCount() noexcept = 0;
    virtual IParamValueQueue* getParameterData(int32 index) noexcept = 0;
    // The queue for `id`: the one the list has, else a new one at the end (null when full).
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) noexcept = 0;

protected:
    ~IParameterChanges() = default;
};

} // namespace zk::vst3
