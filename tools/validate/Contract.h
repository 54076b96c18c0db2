// What the host contract fixes for this product: its parameters, channel configurations,
// saved-state keys and editor class. The checks compare the bundle against these.
// Written out here on purpose, not read from the plug-in's table (plugin/Parameters.h): the
// validator is an independent judge of the bundle, so a change to the table that breaks the
// contract must show up as a failed check, not move the contract along with it.
#pragma once

#include "zkplatform/AudioUnit.h"

namespace zk::validate {

struct ParameterContract {
    const char* name;
    float minValue, maxValue, defaultValue;
    UInt32 unit;
    UInt32 flags;
};

inline constexpr UInt32 kKnobFlags = 0xC8000000;  // readable, writable, has a CFString name
inline constexpr UInt32 kMeterFlags = 0x48008000; // readable, has a CFString name, meter

inline constexpr ParameterContract kParameters[] = {
    {"BASS", 0, 6, 0, kAudioUnitParameterUnit_Generic, kKnobFlags},
    {"HIGH", 0, 6, 0, kAudioUnitParameterUnit_Generic, kKnobFlags},
    {"SURROUND", 0, 5, 0, kAudioUnitParameterUnit_Generic, kKnobFlags},
    {"TUBE", 0, 8, 0, kAudioUnitParameterUnit_Generic, kKnobFlags},
    {"TUBE METER", -20, 3, -20, kAudioUnitParameterUnit_Decibels, kMeterFlags},
};
inline constexpr UInt32 kParameterCount = 5;
inline constexpr UInt32 kMeterID = 4;

inline constexpr AUChannelInfo kChannelConfigurations[] = {{1, 1}, {2, 2}};

inline constexpr float kCeiling = 0.96605086f; // -0.3 dBFS: no output sample exceeds it
inline constexpr UInt32 kDefaultMaxFrames = 4096;
inline constexpr const char* kViewFactoryClass = "TOLVALITE_ViewFactory_20261110094302";
inline constexpr const char* kStateKeys[] = {"version",      "type", "subtype",
                                             "manufacturer", "data", "name"};
inline constexpr UInt32 kStateBlobBytes = 4 + 8 * 4; // magic, then four (ID, value) pairs

} // namespace zk::validate
