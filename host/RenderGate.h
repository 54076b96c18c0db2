// One instance's guard around Render, lock-free. It refuses a render that starts while another
// render of the same instance runs (a unit that is, directly or through others, its own input;
// or two render threads), and it holds back a Close that arrives during a render (from a
// render-notify or input callback) until that render returns.
#pragma once

#include <atomic>

namespace zk {

class RenderGate {
public:
    // [render-thread] False when a render of this instance is already running.
    bool enter() noexcept {
        return (state.fetch_or(kRendering, std::memory_order_acquire) & kRendering) == 0;
    }
    // [render-thread] Ends the render; true when a close arrived meanwhile and is now the
    // caller's to carry out.
    bool leave() noexcept {
        return (state.fetch_and(~kRendering, std::memory_order_acq_rel) & kCloseRequested) != 0;
    }
    // [main-thread] True when no render runs and the caller may close at once; otherwise the
    // running render closes on its way out.
    bool requestClose() noexcept {
        unsigned s = state.load(std::memory_order_acquire);
        while ((s & kRendering) != 0)
            if (state.compare_exchange_weak(s, s | kCloseRequested, std::memory_order_acq_rel))
                return false;
        return true;
    }

private:
    static constexpr unsigned kRendering = 1;
    static constexpr unsigned kCloseRequested = 2;
    std::atomic<unsigned> state{0};
};

} // namespace zk
