// The one error type of the render command: a user-facing sentence without the command prefix.
#pragma once

#include "Text.h"

#include <stdexcept>
#include <string>

namespace zk::render {

struct RenderError : std::runtime_error {
    explicit RenderError(const std::string& message) : std::runtime_error(message) {}
};

using tool::quoted;

// A library's message without its closing full stop, to sit inside our one-line messages.
inline std::string reason(const char* message) {
    std::string text = message ? message : "unknown error";
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    // libsndfile words a failed system call "System error : File too large".
    const std::string system = "System error : ";
    if (text.rfind(system, 0) == 0) text.erase(0, system.size());
    return tool::printable(text);
}

} // namespace zk::render
