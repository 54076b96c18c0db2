// The one error type of the render command: a user-facing sentence without the command prefix.
#pragma once

#include <stdexcept>
#include <string>

namespace zk::render {

struct RenderError : std::runtime_error {
    explicit RenderError(const std::string& message) : std::runtime_error(message) {}
};

// "'path'" with the path quoted as the user typed it.
inline std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// A library's message without its closing full stop, to sit inside our one-line messages.
inline std::string reason(const char* message) {
    std::string text = message ? message : "unknown error";
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace zk::render
