#include "KnobState.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace zk::plugin {
namespace {

constexpr uint8_t kMagic[4] = {'T', 'L', 'K', 'S'};

void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const uint8_t* at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{at[i]} << (8 * i);
    return v;
}

} // namespace

std::array<uint8_t, kKnobStateSize> saveKnobs(const ParameterValues& values) {
    std::array<uint8_t, kKnobStateSize> out{};
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    put32(out.data() + 4, kKnobStateVersion);
    put32(out.data() + 8, kKnobCount);
    for (uint32_t n = 0; n < kKnobCount; ++n) {
        const uint32_t id = kKnobIds[n];
        uint8_t* entry = out.data() + kKnobStateHeader + kKnobStateEntry * n;
        put32(entry, id);
        put32(entry + 4, std::bit_cast<uint32_t>(values.get(id)));
    }
    return out;
}

StateError knobStateLength(std::span<const uint8_t> header, size_t& length) {
    if (header.size() < sizeof kMagic || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0)
        return StateError::NotOurs;
    if (header.size() < kKnobStateHeader) return StateError::Damaged;
    if (get32(header.data() + 4) > kKnobStateVersion) return StateError::NewerVersion;
    if (get32(header.data() + 4) == 0) return StateError::Damaged;
    const uint32_t count = get32(header.data() + 8);
    if (count > kKnobStateMaxEntries) return StateError::Damaged;
    length = kKnobStateHeader + size_t{kKnobStateEntry} * count;
    return StateError::None;
}

StateError loadKnobs(std::span<const uint8_t> state, ParameterValues& values) {
    size_t length = 0;
    if (const StateError e = knobStateLength(state, length); e != StateError::None) return e;
    if (state.size() != length) return StateError::Damaged;
    const uint32_t count = get32(state.data() + 8);
    float found[kParamCount];
    bool has[kParamCount] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = state.data() + kKnobStateHeader + kKnobStateEntry * i;
        const uint32_t id = get32(entry);
        const float value = std::bit_cast<float>(get32(entry + 4));
        if (!isKnob(id)) continue; // a later release's knob, or the meter
        if (!std::isfinite(value)) return StateError::Damaged;
        found[id] = value;
        has[id] = true;
    }
    for (const uint32_t id : kKnobIds)
        if (has[id]) values.setKnob(id, found[id]);
    return StateError::None;
}

const char* describe(StateError error) {
    switch (error) {
    case StateError::None:
        return "loaded";
    case StateError::NotOurs:
        return "the state is not a TolvaLite state";
    case StateError::NewerVersion:
        return "the state was saved by a newer version of TolvaLite";
    case StateError::Damaged:
        return "the state is damaged";
    }
    return "the state cannot be read";
}

} // namespace zk::plugin
