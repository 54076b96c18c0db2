#pragma once
// Switches and paths that exist for tests and benchmarks, not for the product: the plain
// reference paths that every vector path must match, the engine's function set and lane
// width, and the limiter's per-frame steps. The product never includes this header.

#include "dsp/LaneKernels.h"
#include "dsp/SimdLanes.h"
#include "dsp/TolvaDSP.h"
#include "dsp/TolvaLiteDSP.h"
#include "dsp/TolvaLiteLimiter.h"

#include <vector>

namespace zk {

struct TolvaDSPTestSeam {
    // The plain, literal audio path.
    static void processReference(TolvaDSP& e, const float* const* in, float* const* out,
                                 int channels, int frames, const TolvaParams& p) noexcept {
        e.processReference(in, out, channels, frames, p);
    }
    // The vector paths with the given functions, in the lanes
    // chosen at prepare or by setLanes.
    static void processOptimised(TolvaDSP& e, const float* const* in, float* const* out,
                                 int channels, int frames, const TolvaParams& p,
                                 EngineMath math) noexcept {
        e.processOptimised(in, out, channels, frames, p, math);
    }
    // The functions process uses (the product's are the fast ones).
    static void setEngineMath(TolvaDSP& e, EngineMath math) noexcept { e.engineMath = math; }
    // Runs the vector path in `lanes` from now on (until the next prepare at another rate);
    // refused when the processor lacks them.
    static bool setLanes(TolvaDSP& e, SimdLanes lanes) noexcept {
        if (!simdLanesSupported(lanes)) return false;
        e.lanes = lanes;
        return true;
    }
    static SimdLanes lanes(const TolvaDSP& e) noexcept { return e.lanes; }
    // The vector path's fast batch functions in `lanes` (which the processor must run).
    static FastBatches fastBatches(SimdLanes lanes) noexcept {
        return laneKernels(lanes).fastBatches;
    }
    // Every lane width this processor runs, narrowest first.
    static std::vector<SimdLanes> supportedLanes() {
        std::vector<SimdLanes> all;
        for (SimdLanes l : kAllSimdLanes)
            if (simdLanesSupported(l)) all.push_back(l);
        return all;
    }
    // The lane widths the engine can run `channels` channels in: every one the processor runs
    // for one or more, SSE2 alone for none (it takes no lanes).
    static std::vector<SimdLanes> lanesFor(int channels) {
        if (channels < 1) return {SimdLanes::sse2};
        return supportedLanes();
    }
};

struct TolvaLiteLimiterTestSeam {
    // Runs the block detector in `lanes` from now on (until the next prepare); refused when the
    // processor lacks them.
    static bool setLanes(TolvaLiteLimiter& l, SimdLanes lanes) noexcept {
        if (!simdLanesSupported(lanes)) return false;
        l.lanes = lanes;
        return true;
    }
    // One frame through the vector step, and through the plain one.
    static void tick(TolvaLiteLimiter& l, float* frame, int channels, float ceiling) noexcept {
        l.tick(frame, channels, ceiling);
    }
    static void tickReference(TolvaLiteLimiter& l, float* frame, int channels,
                              float ceiling) noexcept {
        l.tickReference(frame, channels, ceiling);
    }
};

struct TolvaLiteDSPTestSeam {
    // Engine and limiter on their plain reference paths instead of their vector paths.
    static void useReferencePath(TolvaLiteDSP& d, bool on) noexcept { d.useReferencePath = on; }
    // Engine and limiter in `lanes` (after prepare); refused when the processor lacks them.
    static bool setLanes(TolvaLiteDSP& d, SimdLanes lanes) noexcept {
        return TolvaDSPTestSeam::setLanes(d.engine, lanes) &&
               TolvaLiteLimiterTestSeam::setLanes(d.limiter, lanes);
    }
};

} // namespace zk
