#include "ParameterMap.h"

#include "ParameterText.h"
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zk::vst3::params {
namespace {

using plugin::kBypassId;
using plugin::kParamCount;
using plugin::kParams;

constexpr char kBypassTitle[] = "Bypass";
constexpr char kOn[] = "On", kOff[] = "Off";

bool inTable(ParamID id) {
    return id < kParamCount;
}

double clamped(double v, double low, double high) {
    return std::isnan(v) ? low : std::clamp(v, low, high);
}

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

ParamID idAt(int32 index) {
    if (index >= 0 && index < static_cast<int32>(kParamCount)) return kParams[index].id;
    return index == static_cast<int32>(kParamCount) ? kBypassId : kNoParamId;
}

bool known(ParamID id) {
    return inTable(id) || id == kBypassId;
}

bool settable(ParamID id) {
    return plugin::isKnob(id) || id == kBypassId;
}

bool describe(int32 index, ParameterInfo& info) {
    const ParamID id = idAt(index);
    if (id == kNoParamId) return false;
    info = ParameterInfo{};
    info.id = id;
    info.unitId = 0; // the root unit
    if (id == kBypassId) {
        copyText(info.title, kBypassTitle);
        copyText(info.shortTitle, kBypassTitle);
        info.stepCount = 1;
        info.defaultNormalizedValue = 0.0;
        info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
        return true;
    }
    const plugin::ParamInfo& p = kParams[id];
    copyText(info.title, p.name);
    copyText(info.shortTitle, p.name);
    copyText(info.units, plugin::unitText(p.unit));
    info.stepCount = 0;
    info.defaultNormalizedValue = toNormalized(id, p.defaultValue);
    info.flags = p.isMeter() ? ParameterInfo::kIsReadOnly : ParameterInfo::kCanAutomate;
    return true;
}

double toPlain(ParamID id, double normalized) {
    if (id == kBypassId) return clamped(normalized, 0.0, 1.0) >= 0.5 ? 1.0 : 0.0;
    if (!inTable(id)) return normalized;
    const plugin::ParamInfo& p = kParams[id];
    return p.minValue + clamped(normalized, 0.0, 1.0) * (double{p.maxValue} - p.minValue);
}

double toNormalized(ParamID id, double plain) {
    if (id == kBypassId) return clamped(plain, 0.0, 1.0) >= 0.5 ? 1.0 : 0.0;
    if (!inTable(id)) return plain;
    const plugin::ParamInfo& p = kParams[id];
    return (clamped(plain, p.minValue, p.maxValue) - p.minValue) /
           (double{p.maxValue} - p.minValue);
}

bool toText(ParamID id, double normalized, String128 text) {
    if (!known(id) || text == nullptr || !(normalized >= 0.0 && normalized <= 1.0)) return false;
    char buffer[64];
    if (id == kBypassId)
        copyText(text, 128, toPlain(id, normalized) != 0.0 ? kOn : kOff);
    else if (plugin::formatValue(id, toPlain(id, normalized), buffer, sizeof buffer) > 0)
        copyText(text, 128, buffer);
    else
        return false;
    return true;
}

std::optional<double> fromText(ParamID id, const TChar* text) {
    char buffer[128];
    if (!known(id) || !narrowText(text, 128, buffer, sizeof buffer)) return std::nullopt;
    if (id == kBypassId) {
        if (sameWord(buffer, kOn)) return 1.0;
        if (sameWord(buffer, kOff)) return 0.0;
        return std::nullopt;
    }
    const std::optional<double> plain = plugin::parseValue(id, buffer);
    if (!plain) return std::nullopt;
    return toNormalized(id, *plain);
}

} // namespace zk::vst3::params
