// Manifest parsing: every field is checked, so a broken manifest is refused with a message
// instead of reaching dlopen or dlsym with a surprising value.
#include "host_manifest.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace zk::platform {
namespace {

using Json = nlohmann::json;

// Counted in bytes, not characters; the manifest's name, factory and executable all share this
// limit.
constexpr size_t kMaxNameLength = 255;

// Accepts ASCII letters, digits and underscores, with no digit in front, by comparing ranges
// directly so that the locale plays no part. The empty check has to come first because s[0] is
// read below.
bool isIdentifier(std::string_view s) {
    if (s.empty() || s.size() > kMaxNameLength) return false;
    auto alpha = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (!alpha(s[0])) return false;
    for (char c : s)
        if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

bool isPlainFileName(std::string_view s) {
    if (s.empty() || s.size() > kMaxNameLength || s == "." || s == "..") return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, compare
    // below 0x20, and make every UTF-8 file name fail as if it held control characters.
    for (char c : s)
        if (c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
    // Refuses two dots in a row anywhere, so "a..b" fails as well as "..".
    return s.find("..") == std::string_view::npos;
}

// "major.minor.patch", each part decimal; major below 65536, the others below 256.
std::optional<UInt32> parseVersion(std::string_view s) {
    UInt32 parts[3] = {};
    const UInt32 limits[3] = {65535, 255, 255};
    const char* p = s.data();
    const char* end = s.data() + s.size();
    for (int k = 0; k < 3; ++k) {
        // Tests for the end before reading the character, and stops an empty part such as the
        // middle of "1..2".
        if (p == end || *p < '0' || *p > '9') return std::nullopt;
        auto [next, ec] = std::from_chars(p, end, parts[k]);
        // A number too big for UInt32 comes back as an error in ec instead of wrapping; the limit
        // then keeps each part inside its own bits of the packed value.
        if (ec != std::errc{} || parts[k] > limits[k]) return std::nullopt;
        p = next;
        if (k < 2) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
    }
    if (p != end) return std::nullopt;
    // "1.2.3" gives 65536 + 512 + 3 = 66051, or 0x010203, so packed versions compare in release
    // order as plain integers.
    return parts[0] << 16 | parts[1] << 8 | parts[2];
}

// The result points into `json`, so it is good only while that value lives unchanged. `error` is
// written only when null is returned, which lets callers just pass the failure on.
const std::string* stringField(const Json& json, const char* key, std::string& error) {
    const auto it = json.find(key);
    if (it == json.end()) {
        error = std::string("manifest: missing field \"") + key + "\"";
        return nullptr;
    }
    if (!it->is_string()) {
        error = std::string("manifest: field \"") + key + "\" must be a string";
        return nullptr;
    }
    return it->get_ptr<const std::string*>();
}

} // namespace

std::optional<UInt32> fourCharCode(std::string_view text) {
    if (text.size() != 4) return std::nullopt;
    UInt32 code = 0;
    for (char c : text) {
        // Bytes above 0x7E fail whichever sign char has: if signed, those from 0x80 up are
        // negative and fall below 0x20.
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        // The first character ends up in the highest byte: "aufx" becomes 0x61756678.
        code = code << 8 | static_cast<unsigned char>(c);
    }
    return code;
}

std::optional<Manifest> parseManifest(std::string_view text, std::string& error) {
    // The last argument turns exceptions off, so a syntax error yields a discarded value that is
    // tested next.
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) {
        error = "manifest: not valid JSON";
        return std::nullopt;
    }
    if (!json.is_object()) {
        error = "manifest: the top level must be an object";
        return std::nullopt;
    }
    Manifest m;
    const std::string* name = stringField(json, "name", error);
    if (!name) return std::nullopt;
    if (name->empty() || name->size() > kMaxNameLength || name->find('\0') != std::string::npos) {
        error = "manifest: \"name\" must be 1 to 255 bytes, none of them zero";
        return std::nullopt;
    }
    m.name = *name;

    // Pairs each key with the field of `m` it fills, so the three codes share one check. The first
    // bad one in table order is the one reported.
    struct CodeField {
        const char* key;
        UInt32* target;
    } codes[] = {{"type", &m.description.componentType},
                 {"subtype", &m.description.componentSubType},
                 {"manufacturer", &m.description.componentManufacturer}};
    for (const auto& field : codes) {
        const std::string* text4 = stringField(json, field.key, error);
        if (!text4) return std::nullopt;
        const auto code = fourCharCode(*text4);
        if (!code) {
            error = std::string("manifest: \"") + field.key +
                    "\" must be exactly 4 printable ASCII characters, got \"" + *text4 + "\"";
            return std::nullopt;
        }
        *field.target = *code;
    }

    const std::string* version = stringField(json, "version", error);
    if (!version) return std::nullopt;
    const auto packed = parseVersion(*version);
    if (!packed) {
        error =
            "manifest: \"version\" must be MAJOR.MINOR.PATCH (MAJOR < 65536, the others < 256), "
            "got \"" +
            *version + "\"";
        return std::nullopt;
    }
    m.version = *packed;

    const std::string* factory = stringField(json, "factory", error);
    if (!factory) return std::nullopt;
    if (!isIdentifier(*factory)) {
        error = "manifest: \"factory\" must be a C identifier, got \"" + *factory + "\"";
        return std::nullopt;
    }
    m.factory = *factory;

    const std::string* executable = stringField(json, "executable", error);
    if (!executable) return std::nullopt;
    if (!isPlainFileName(*executable)) {
        error = "manifest: \"executable\" must be a plain file name (no '/' or \"..\"), got \"" +
                *executable + "\"";
        return std::nullopt;
    }
    m.executable = *executable;
    return m;
}

} // namespace zk::platform
