// clap.params: the table's parameters by their IDs (the knobs automatable, the meter read-only)
// and the host's bypass switch (kBypassId: 1 bypasses). Values and text come from the core;
// flush applies the host's events while no block runs and hands over the panel's edits.
// [main-thread] but flush (see Plugin::flush).
#include "Extensions.h"
#include "ParameterText.h"
#include "Plugin.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace zk::clap {
namespace {

using plugin::kBypassId;
using plugin::kParamCount;

constexpr const char* kBypassText[2] = {"Off", "On"};

uint32_t count(const clap_plugin_t*) noexcept {
    return kParamCount + 1;
}

bool getInfo(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) noexcept {
    if (info == nullptr || index > kParamCount) return false;
    *info = {};
    if (index == kParamCount) {
        info->id = kBypassId;
        info->flags = CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE;
        std::snprintf(info->name, sizeof info->name, "Bypass");
        info->min_value = 0.0;
        info->max_value = 1.0;
        info->default_value = 0.0;
        return true;
    }
    const plugin::ParamInfo& p = plugin::kParams[index];
    info->id = p.id;
    // Hosts neither automate nor set the meter; they may show it.
    info->flags = p.isMeter() ? CLAP_PARAM_IS_READONLY : CLAP_PARAM_IS_AUTOMATABLE;
    std::snprintf(info->name, sizeof info->name, "%s", p.name);
    info->min_value = p.minValue;
    info->max_value = p.maxValue;
    info->default_value = p.defaultValue;
    return true;
}

bool getValue(const clap_plugin_t* p, clap_id id, double* value) noexcept {
    if (value == nullptr || (id >= kParamCount && id != kBypassId)) return false;
    return Plugin::call(p, false, [&](Plugin& self) {
        *value = id == kBypassId ? (self.core().enabled() ? 0.0 : 1.0)
                                 : self.core().parameters().get(id);
        return true;
    });
}

bool valueToText(const clap_plugin_t*, clap_id id, double value, char* text,
                 uint32_t capacity) noexcept {
    if (text == nullptr || capacity == 0 || !std::isfinite(value)) return false;
    if (id == kBypassId) {
        std::snprintf(text, capacity, "%s", kBypassText[value >= 0.5 ? 1 : 0]);
        return true;
    }
    return plugin::formatValue(id, value, text, capacity) > 0;
}

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

bool textToValue(const clap_plugin_t*, clap_id id, const char* text, double* value) noexcept {
    if (text == nullptr || value == nullptr) return false;
    if (id == kBypassId) {
        std::string_view word(text);
        while (!word.empty() && word.front() == ' ')
            word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ')
            word.remove_suffix(1);
        const bool on = sameWord(word, kBypassText[1]) || word == "1";
        if (!on && !sameWord(word, kBypassText[0]) && word != "0") return false;
        *value = on ? 1.0 : 0.0;
        return true;
    }
    const std::optional<double> parsed = plugin::parseValue(id, text);
    if (parsed) *value = *parsed;
    return parsed.has_value();
}

void flush(const clap_plugin_t* p, const clap_input_events_t* in,
           const clap_output_events_t* out) noexcept {
    Plugin::call(p, [&](Plugin& self) { self.flush(in, out); });
}

} // namespace

const clap_plugin_params_t kParamsExtension{&count,       &getInfo,     &getValue,
                                            &valueToText, &textToValue, &flush};

} // namespace zk::clap
