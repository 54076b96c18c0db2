// The 16 render-notify slots. Filled and emptied from the host's main thread while the render
// thread walks them: each slot is read and written as one 16-byte pair, so the render thread
// always sees either the old or the new {proc, userData}, never half of each.
#pragma once

#include "zkplatform/AudioUnit.h"

#include <atomic>

namespace zk {

class RenderNotifySlots {
public:
    static constexpr unsigned kCount = 16;

    struct Pair {
        AURenderCallback proc = nullptr;
        void* userData = nullptr;
    };

    // [main-thread] First empty slot; false when all are taken.
    bool add(AURenderCallback proc, void* userData);
    // [main-thread] Empties every slot holding exactly this pair.
    void remove(AURenderCallback proc, void* userData);
    // [any-thread]
    Pair load(unsigned slot) const;
    // [any-thread] No slot is taken: the render thread then walks none of them. Each load is
    // a locked operation, 32 of them a render, which a short host block would pay for nothing.
    bool empty() const { return taken.load(std::memory_order_acquire) == 0; }

private:
    alignas(16) Pair slots[kCount]{};
    std::atomic<unsigned> taken{0}; // slots holding a callback: counted after each is filled
};

} // namespace zk
