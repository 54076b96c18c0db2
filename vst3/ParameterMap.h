// The plug-in's parameters as VST3 hosts see them: the table's parameters under their table IDs
// (the knobs automatable, the meter a read-only output) and the bypass switch under
// plugin::kBypassId, each normalised to 0..1 over its range, with its value as text. [any]
#pragma once

#include "Parameters.h"
#include "abi/Controller.h"

#include <optional>

namespace zk::vst3::params {

// The table's parameters in table order, then the bypass.
inline constexpr int32 kCount = static_cast<int32>(plugin::kParamCount) + 1;

// The parameter at position `index` of that list, or kNoParamId.
ParamID idAt(int32 index);
// A parameter of ours.
bool known(ParamID id);
// The host may send values for it (a knob or the bypass).
bool settable(ParamID id);
// The list's entry `index`; false outside the list.
bool describe(int32 index, ParameterInfo& info);

// Between a normalised value and the parameter's own (a knob's or the meter's in its range, the
// bypass 0 or 1); either is first clamped to its range. Unknown IDs pass unchanged.
double toPlain(ParamID id, double normalized);
double toNormalized(ParamID id, double plain);

// The value as hosts show it ("2.50", "-12.3 dB", "On"); false for an unknown ID or a value
// outside 0..1.
bool toText(ParamID id, double normalized, String128 text);
// Typed text (with or without the unit; "On"/"Off" for the bypass) as a normalised value.
std::optional<double> fromText(ParamID id, const TChar* text);

} // namespace zk::vst3::params
