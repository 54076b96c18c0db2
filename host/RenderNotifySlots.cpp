#include "RenderNotifySlots.h"

#include <bit>

namespace zk {
namespace {

#if defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
// One locked 16-byte compare-and-swap per access (cmpxchg16b on x86-64): lock-free, and it
// never tears a pair.
__extension__ typedef unsigned __int128 Word;
static_assert(sizeof(Word) == sizeof(RenderNotifySlots::Pair));

Word toWord(const RenderNotifySlots::Pair& p) {
    return std::bit_cast<Word>(p);
}
RenderNotifySlots::Pair toPair(Word w) {
    return std::bit_cast<RenderNotifySlots::Pair>(w);
}
RenderNotifySlots::Pair atomicLoad(RenderNotifySlots::Pair* slot) {
    auto* w = reinterpret_cast<Word*>(slot);
    return toPair(__sync_val_compare_and_swap(w, Word{0}, Word{0}));
}
void atomicStore(RenderNotifySlots::Pair* slot, const RenderNotifySlots::Pair& value) {
    auto* w = reinterpret_cast<Word*>(slot);
    Word expected = __sync_val_compare_and_swap(w, Word{0}, Word{0});
    for (;;) {
        const Word seen = __sync_val_compare_and_swap(w, expected, toWord(value));
        if (seen == expected) return;
        expected = seen;
    }
}
#else
RenderNotifySlots::Pair atomicLoad(RenderNotifySlots::Pair* slot) {
    RenderNotifySlots::Pair p;
    __atomic_load(slot, &p, __ATOMIC_SEQ_CST);
    return p;
}
void atomicStore(RenderNotifySlots::Pair* slot, const RenderNotifySlots::Pair& value) {
    RenderNotifySlots::Pair v = value;
    __atomic_store(slot, &v, __ATOMIC_SEQ_CST);
}
#endif

} // namespace

bool RenderNotifySlots::add(AURenderCallback proc, void* userData) {
    for (auto& slot : slots) {
        if (atomicLoad(&slot).proc == nullptr) {
            atomicStore(&slot, Pair{proc, userData});
            if (proc != nullptr) taken.fetch_add(1); // a null one leaves the slot empty
            return true;
        }
    }
    return false;
}

void RenderNotifySlots::remove(AURenderCallback proc, void* userData) {
    for (auto& slot : slots) {
        const Pair p = atomicLoad(&slot);
        if (p.proc != nullptr && p.proc == proc && p.userData == userData) {
            atomicStore(&slot, Pair{});
            taken.fetch_sub(1);
        }
    }
}

RenderNotifySlots::Pair RenderNotifySlots::load(unsigned slot) const {
    return atomicLoad(const_cast<Pair*>(&slots[slot]));
}

} // namespace zk
