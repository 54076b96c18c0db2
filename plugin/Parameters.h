// The effect's parameters, told once: every format's description (the component's parameter
// list, the LV2 ports, the CLAP and VST3 parameters), the panel's knobs, the command's options
// and its help text read this table. IDs are indices and are stored in saved states and
// projects: a new parameter goes at the end, and no entry ever moves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace zk::plugin {

enum class ParamUnit : uint8_t { Generic, Decibels };
enum class ParamRole : uint8_t {
    Knob, // set by the user or the host, saved with the state
    Meter // written by the audio side; hosts and panels only read it
};

struct ParamInfo {
    uint32_t id;
    const char* name;   // as hosts and the panel show it
    const char* symbol; // a lower-case identifier: the LV2 port symbol, the state key
    float minValue, maxValue, defaultValue;
    ParamUnit unit;
    ParamRole role;
    const char* description; // one sentence of what it does, for hosts that show one
    const char* option;      // the command line's option ("--bass"); null for a meter

    constexpr bool isMeter() const { return role == ParamRole::Meter; }
};

inline constexpr ParamInfo kParams[] = {
    {0, "BASS", "bass", 0, 6, 0, ParamUnit::Generic, ParamRole::Knob,
     "Bass band around 60 Hz; its weight grows with the square of the setting.", "--bass"},
    {1, "HIGH", "high", 0, 6, 0, ParamUnit::Generic, ParamRole::Knob,
     "High band above about 4 kHz, opening only on signal above about -60 dB; its weight grows "
     "with the square of the setting.",
     "--high"},
    {2, "SURROUND", "surround", 0, 5, 0, ParamUnit::Generic, ParamRole::Knob,
     "Stereo widening through a delayed, band-limited side signal.", "--surround"},
    {3, "TUBE", "tube", 0, 8, 0, ParamUnit::Generic, ParamRole::Knob,
     "Tube saturation: soft clipping with even harmonics, then an air shelf at 8 kHz.", "--tube"},
    {4, "TUBE METER", "tube_meter", -20, 3, -20, ParamUnit::Decibels, ParamRole::Meter,
     "Level of the processed output, for the panel's tube meter.", nullptr},
};

inline constexpr uint32_t kParamCount = static_cast<uint32_t>(std::size(kParams));

constexpr bool isKnob(uint32_t id) {
    return id < kParamCount && !kParams[id].isMeter();
}

inline constexpr uint32_t kKnobCount = [] {
    uint32_t n = 0;
    for (uint32_t id = 0; id < kParamCount; ++id)
        n += isKnob(id) ? 1 : 0;
    return n;
}();
// The knobs' IDs in table order.
inline constexpr std::array<uint32_t, kKnobCount> kKnobIds = [] {
    std::array<uint32_t, kKnobCount> ids{};
    for (uint32_t id = 0, n = 0; id < kParamCount; ++id)
        if (isKnob(id)) ids[n++] = id;
    return ids;
}();
// The meter: the one parameter the audio side writes.
inline constexpr uint32_t kMeterId = [] {
    uint32_t meter = kParamCount;
    for (uint32_t id = 0; id < kParamCount; ++id)
        if (kParams[id].isMeter()) meter = id;
    return meter;
}();
// The meter's reading at rest (no signal, not yet running).
inline constexpr float kMeterRest = kParams[kMeterId].defaultValue;

// The bypass switch every format offers beside the table (LV2's enabled port, the CLAP and VST3
// bypass parameter): an ID well clear of the table, so parameters added later keep theirs.
inline constexpr uint32_t kBypassId = 1000;

constexpr bool tableIsWellFormed() {
    for (uint32_t i = 0; i < kParamCount; ++i) {
        const ParamInfo& p = kParams[i];
        if (p.id != i || !(p.minValue <= p.defaultValue && p.defaultValue <= p.maxValue))
            return false;
        if (p.isMeter() != (p.option == nullptr)) return false;
    }
    return kKnobCount + 1 == kParamCount && kParams[kMeterId].isMeter();
}
static_assert(tableIsWellFormed(), "IDs are indices; knobs first, then the one meter");
static_assert(kBypassId >= kParamCount);

// The ID of the parameter with `symbol`; a compile error (used in a constant expression) when
// there is none.
consteval uint32_t paramId(std::string_view symbol) {
    for (const ParamInfo& p : kParams)
        if (symbol == p.symbol) return p.id;
    throw "no parameter has this symbol";
}

// The unit's text as hosts show it after a value: "dB", or empty.
constexpr const char* unitText(ParamUnit unit) {
    return unit == ParamUnit::Decibels ? "dB" : "";
}

} // namespace zk::plugin
