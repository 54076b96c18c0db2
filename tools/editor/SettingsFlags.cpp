#include "editor/SettingsFlags.h"

#include "KnobOptions.h"

#include <charconv>

namespace zk::editor {

std::string renderFlags(const std::array<float, tool::kKnobCount>& knobs) {
    std::string line;
    for (size_t i = 0; i < knobs.size(); ++i) {
        char number[32];
        const float value = knobs[i] == 0.0f ? 0.0f : knobs[i]; // no "-0"
        const auto end = std::to_chars(number, number + sizeof number, value).ptr;
        if (!line.empty()) line += ' ';
        line += tool::kKnobOptions[i];
        line += ' ';
        line.append(number, end);
    }
    return line;
}

} // namespace zk::editor
