// The host's parameter changes of one block (a queue of points per parameter) as the core's
// events, merged into frame order and read in batches into an array the caller owns: any
// number of points, no allocation. [audio]
//
// What a host may get wrong is taken as meant: a point before the block's start applies at its
// start, one past its end after its last frame, points of a queue out of order at the latest
// frame already read; a value outside 0..1 is clamped, one that is not finite skipped. Queues
// of parameters that take no values (the meter, IDs we never declared) are ignored.
#pragma once

#include "Processor.h"
#include "abi/ParameterChanges.h"

#include <cstddef>
#include <span>

namespace zk::vst3 {

class ChangeReader {
public:
    // More queues than parameters the host may set: a host sending one parameter in two queues
    // is served; beyond this many, further queues are ignored.
    static constexpr size_t kMaxQueues = 16;

    ChangeReader(IParameterChanges* changes, uint32 frames) noexcept;

    // The next points, at most out.size(), frames counted from the block's start; ties in the
    // order of the queues. How many were written.
    size_t read(std::span<plugin::ParameterEvent> out) noexcept;
    bool done() const noexcept { return left_ == 0; }
    // The frame of the next point still to read (the block's length once done).
    uint32 nextFrame() const noexcept;

private:
    struct Cursor {
        IParamValueQueue* queue = nullptr;
        ParamID id = 0;
        int32 next = 0, count = 0;
        uint32 frame = 0; // of the point at `next`, once loaded
        double value = 0;
        bool ready = false;
    };
    // Loads the cursor's next usable point; false when the queue has none left.
    bool advance(Cursor& c) noexcept;

    Cursor cursors_[kMaxQueues];
    size_t count_ = 0, left_ = 0; // cursors, and those with a point loaded
    uint32 frames_;
};

} // namespace zk::vst3
