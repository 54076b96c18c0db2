#include "ChainLatency.h"

#include "dsp/PathDelay.h"
#include "dsp/SampleRates.h"
#include "dsp/TolvaLiteDSP.h"

#include <cmath>
#include <memory>

namespace zk::plugin {

uint32_t chainLatencyFrames(const TolvaLiteDSP& prepared, double rate) {
    // The look-ahead as the effect reports it, in seconds, turned back into frames the way the
    // hosts of the component do.
    const long long lookAhead = std::llround(prepared.latencySeconds() * rate);
    return static_cast<uint32_t>(lookAhead + unreportedDelayFrames(rate));
}

uint32_t chainLatencyFrames(double rate) {
    if (!isSupportedSampleRate(rate)) return 0;
    const auto dsp = std::make_unique<TolvaLiteDSP>();
    dsp->prepare(rate);
    return chainLatencyFrames(*dsp, rate);
}

} // namespace zk::plugin
