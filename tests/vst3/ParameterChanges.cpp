#include "ParameterChanges.h"

namespace zk::vst3::test {

tresult ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) noexcept {
    if (index < 0 || index >= count_) return kInvalidArgument;
    sampleOffset = points_[static_cast<size_t>(index)].offset;
    value = points_[static_cast<size_t>(index)].value;
    return kResultOk;
}

tresult ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) noexcept {
    if (count_ == kCapacity) return kOutOfMemory;
    points_[static_cast<size_t>(count_)] = Point{sampleOffset, value};
    index = count_++;
    return kResultOk;
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) noexcept {
    if (index < 0 || index >= count_) return nullptr;
    return &queues_[static_cast<size_t>(index)];
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index) noexcept {
    for (int32 i = 0; i < count_; ++i)
        if (queues_[static_cast<size_t>(i)].getParameterId() == id) {
            index = i;
            return &queues_[static_cast<size_t>(i)];
        }
    if (count_ == kCapacity) return nullptr;
    queues_[static_cast<size_t>(count_)].reset(id);
    index = count_++;
    return &queues_[static_cast<size_t>(index)];
}

bool ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value) {
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    int32 point = 0;
    return queue != nullptr && queue->addPoint(sampleOffset, value, point) == kResultOk;
}

ParamValue ParameterChanges::last(ParamID id, ParamValue otherwise) const {
    for (int32 i = 0; i < count_; ++i) {
        auto& q = const_cast<ParamQueue&>(queues_[static_cast<size_t>(i)]);
        int32 offset = 0;
        ParamValue value = otherwise;
        if (q.getParameterId() == id &&
            q.getPoint(q.getPointCount() - 1, offset, value) == kResultOk)
            return value;
    }
    return otherwise;
}

int32 ParameterChanges::pointsFor(ParamID id) const {
    for (int32 i = 0; i < count_; ++i) {
        auto& q = const_cast<ParamQueue&>(queues_[static_cast<size_t>(i)]);
        if (q.getParameterId() == id) return q.getPointCount();
    }
    return 0;
}

} // namespace zk::vst3::test
