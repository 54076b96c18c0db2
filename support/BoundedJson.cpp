#include "BoundedJson.h"

#include <utility>
#include <vector>

namespace zk::support {

namespace {

// A first pass that only measures nesting, so a hostile text is refused before any value is
// built (the parser itself is iterative; copying and dumping a value are not).
class DepthCheck {
public:
    explicit DepthCheck(int maxDepth) : maxDepth_(maxDepth) {}

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const nlohmann::json::string_t&) {
        return true;
    }
    bool string(nlohmann::json::string_t&) { return true; }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool key(nlohmann::json::string_t&) { return true; }
    bool start_object(std::size_t) { return ++depth_ <= maxDepth_; }
    bool end_object() { return --depth_ >= 0; }
    bool start_array(std::size_t) { return ++depth_ <= maxDepth_; }
    bool end_array() { return --depth_ >= 0; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    int maxDepth_;
    int depth_ = 0;
};

} // namespace

std::optional<nlohmann::json> parseBoundedJson(std::string_view text, int maxDepth) {
    try {
        DepthCheck check(maxDepth);
        if (!nlohmann::json::sax_parse(text, &check)) return std::nullopt;
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (...) {
        // Only allocation can fail here; the caller treats it as unreadable text.
        return std::nullopt;
    }
}

bool nestsWithin(const nlohmann::json& value, int maxDepth) {
    std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured()) continue;
        if (depth > maxDepth) return false;
        for (const auto& child : *v)
            pending.emplace_back(&child, depth + 1);
    }
    return true;
}

} // namespace zk::support
