#include "StateStream.h"

#include <cstdint>

namespace zk::vst3 {
namespace {

// Up to `size` bytes, through as many reads as the stream needs; how many it had.
size_t readUpTo(IBStream& stream, uint8_t* to, size_t size) {
    size_t done = 0;
    while (done < size) {
        int32 got = 0;
        if (stream.read(to + done, static_cast<int32>(size - done), &got) != kResultOk || got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

} // namespace

bool writeKnobs(IBStream& stream, const plugin::ParameterValues& values) {
    auto state = plugin::saveKnobs(values);
    size_t done = 0;
    while (done < state.size()) {
        int32 put = 0;
        if (stream.write(state.data() + done, static_cast<int32>(state.size() - done), &put) !=
                kResultOk ||
            put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

plugin::StateError readKnobs(IBStream& stream, plugin::ParameterValues& values) {
    uint8_t state[plugin::kKnobStateMaxSize];
    const size_t header = readUpTo(stream, state, plugin::kKnobStateHeader);
    size_t length = 0;
    if (const plugin::StateError e = plugin::knobStateLength({state, header}, length);
        e != plugin::StateError::None)
        return e;
    if (readUpTo(stream, state + header, length - header) != length - header)
        return plugin::StateError::Damaged;
    return plugin::loadKnobs({state, length}, values);
}

} // namespace zk::vst3
