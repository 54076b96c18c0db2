#include "ChangeReader.h"

#include "ParameterMap.h"

#include <algorithm>
#include <cmath>

namespace zk::vst3 {

ChangeReader::ChangeReader(IParameterChanges* changes, uint32 frames) noexcept : frames_(frames) {
    const int32 queues = changes != nullptr ? changes->getParameterCount() : 0;
    for (int32 i = 0; i < queues && count_ < kMaxQueues; ++i) {
        IParamValueQueue* q = changes->getParameterData(i);
        if (q == nullptr || !params::settable(q->getParameterId())) continue;
        Cursor& c = cursors_[count_++];
        c.queue = q;
        c.id = q->getParameterId();
        c.count = q->getPointCount();
        if (advance(c)) ++left_;
    }
}

bool ChangeReader::advance(Cursor& c) noexcept {
    while (c.next < c.count) {
        int32 offset = 0;
        ParamValue value = 0;
        const bool got = c.queue->getPoint(c.next++, offset, value) == kResultOk;
        if (!got || !std::isfinite(value)) continue;
        const uint32 frame = static_cast<uint32>(std::clamp<int64>(offset, 0, frames_));
        c.frame = c.ready ? std::max(c.frame, frame) : frame;
        c.value = std::clamp(value, 0.0, 1.0);
        c.ready = true;
        return true;
    }
    c.ready = false;
    return false;
}

uint32 ChangeReader::nextFrame() const noexcept {
    uint32 frame = frames_;
    for (size_t i = 0; i < count_; ++i)
        if (cursors_[i].ready) frame = std::min(frame, cursors_[i].frame);
    return frame;
}

size_t ChangeReader::read(std::span<plugin::ParameterEvent> out) noexcept {
    size_t n = 0;
    while (n < out.size() && left_ > 0) {
        Cursor* first = nullptr;
        for (size_t i = 0; i < count_; ++i)
            if (cursors_[i].ready && (first == nullptr || cursors_[i].frame < first->frame))
                first = &cursors_[i];
        out[n++] = {first->frame, first->id,
                    static_cast<float>(params::toPlain(first->id, first->value))};
        if (!advance(*first)) --left_;
    }
    return n;
}

} // namespace zk::vst3
