// clap.latency: the whole chain's delay (the figure every format reports; bypassed, the output
// is the input delayed by as much), fixed at activation. clap.tail: the output ends with the
// input's end plus that delay, which hosts compensate already: no tail beyond it.
#include "Extensions.h"
#include "Plugin.h"

namespace zk::clap {
namespace {

// [main-thread & (being-activated | active)]
uint32_t latency(const clap_plugin_t* p) noexcept {
    return Plugin::call(p, uint32_t{0}, [](Plugin& self) { return self.reportLatency(); });
}

// [main-thread, audio-thread]
uint32_t tail(const clap_plugin_t*) noexcept {
    return 0;
}

} // namespace

const clap_plugin_latency_t kLatencyExtension{&latency};
const clap_plugin_tail_t kTailExtension{&tail};

} // namespace zk::clap
