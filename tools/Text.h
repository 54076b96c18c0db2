// Text that comes from outside the program (paths, library and runtime messages, names a unit
// reports) made safe to print on one terminal line.
#pragma once

#include <string>

namespace zk::tool {

// `text` with its control characters written as escapes (\n, \t, \r, \xHH), so a file name or a
// message can never break a line or drive the terminal: C0, DEL, and C1 both as UTF-8 (U+0080 to
// U+009F) and as lone bytes 0x80 to 0x9F. Other bytes, the rest of UTF-8 included, pass as is.
std::string printable(const std::string& text);

// "'path'" with the path quoted as the user typed it, control characters escaped.
inline std::string quoted(const std::string& path) {
    return "'" + printable(path) + "'";
}

} // namespace zk::tool
