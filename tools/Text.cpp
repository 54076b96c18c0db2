#include "Text.h"

#include <cstdio>

namespace zk::tool {
namespace {

void escapeByte(std::string& out, unsigned char byte) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
    out += escape;
}

// The length of the well-formed UTF-8 sequence of two or more bytes at `at` (no overlong form,
// no surrogate, nothing past U+10FFFF), or 0; `codePoint` gets its value.
size_t sequenceAt(const std::string& text, size_t at, char32_t& codePoint) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(k) & 0x3F);
    }
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const char ch = text[at];
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7F) {
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (byte >= 0x80) {
            // A terminal takes U+0080 to U+009F, and a lone byte 0x80 to 0x9F, as a C1 control
            // (0x9B starts a control sequence as ESC [ does).
            char32_t codePoint = 0;
            const size_t length = sequenceAt(text, at, codePoint);
            if (length == 0) {
                if (byte <= 0x9F)
                    escapeByte(out, byte);
                else
                    out += ch;
            } else if (codePoint <= 0x9F) {
                for (size_t k = 0; k < length; ++k)
                    escapeByte(out, static_cast<unsigned char>(text[at + k]));
                at += length;
                continue;
            } else {
                out.append(text, at, length);
                at += length;
                continue;
            }
        } else {
            escapeByte(out, byte);
        }
        ++at;
    }
    return out;
}

} // namespace zk::tool
