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

} // namespace zk::render
