// clap.state: the knob values in the core's versioned format (plugin/KnobState.h); the bypass
// is the host's and not part of it. Streams may move fewer bytes than asked, so both sides loop;
// a state that is refused, cut short, too long, another plug-in's or a later version's leaves
// every knob as it was and answers false, with the reason in the host's log; a state taken is
// the host's cue to read the values again. [main-thread]
#include "Extensions.h"
#include "KnobState.h"
#include "Plugin.h"

namespace zk::clap {
namespace {

bool save(const clap_plugin_t* p, const clap_ostream_t* stream) noexcept {
    if (stream == nullptr || stream->write == nullptr) return false;
    return Plugin::call(p, false, [&](Plugin& self) {
        const auto bytes = plugin::saveKnobs(self.core().parameters());
        for (size_t done = 0; done < bytes.size();) {
            const int64_t n = stream->write(stream, bytes.data() + done, bytes.size() - done);
            // Nothing taken counts as a failure too: the loop must end.
            if (n <= 0 || static_cast<uint64_t>(n) > bytes.size() - done) {
                self.host().write(CLAP_LOG_ERROR, "the host's stream refused the state");
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    });
}

bool load(const clap_plugin_t* p, const clap_istream_t* stream) noexcept {
    if (stream == nullptr || stream->read == nullptr) return false;
    return Plugin::call(p, false, [&](Plugin& self) {
        // One byte more than the longest state: a stream that goes on is too long, not read to
        // its end.
        uint8_t bytes[plugin::kKnobStateMaxSize + 1];
        size_t size = 0;
        while (size < sizeof bytes) {
            const int64_t n = stream->read(stream, bytes + size, sizeof bytes - size);
            if (n == 0) break;
            if (n < 0 || static_cast<uint64_t>(n) > sizeof bytes - size) {
                self.host().write(CLAP_LOG_ERROR, "the host's stream failed while reading the "
                                                  "state; the knobs stay as they were");
                return false;
            }
            size += static_cast<size_t>(n);
        }
        const plugin::StateError error = plugin::loadKnobs({bytes, size}, self.core().parameters());
        if (error != plugin::StateError::None) {
            self.host().write(CLAP_LOG_ERROR, "%s; the knobs stay as they were",
                              plugin::describe(error));
            return false;
        }
        // The host shows the knobs as they now stand.
        if (self.host().params != nullptr)
            self.host().params->rescan(self.host().host, CLAP_PARAM_RESCAN_VALUES);
        return true;
    });
}

} // namespace

const clap_plugin_state_t kStateExtension{&save, &load};

} // namespace zk::clap
