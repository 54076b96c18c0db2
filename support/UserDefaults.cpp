#include "UserDefaults.h"

#include "BoundedJson.h"
#include "DefaultsFile.h"
#include "DefaultsPath.h"
#include "PendingDefaults.h"

#include <cmath>

namespace zk::support {

namespace {

using nlohmann::json;

// The stored value at `key`, when it exists and `wanted` accepts its type.
template <typename Wanted>
std::optional<json> storedValue(const std::string& path, const PendingDefaults& pending,
                                std::string_view key, Wanted wanted) {
    try {
        json value;
        switch (pending.pendingAt(key, &value)) {
        case PendingDefaults::Pending::Removal:
            return std::nullopt;
        case PendingDefaults::Pending::Value:
            if (!wanted(value)) return std::nullopt;
            return value;
        case PendingDefaults::Pending::None:
            break;
        }
        DefaultsContent content = readDefaultsFile(path);
        if (content.status != DefaultsContent::Status::Store) return std::nullopt;
        auto it = content.values.find(key);
        if (it == content.values.end() || !wanted(*it)) return std::nullopt;
        return std::move(*it);
    } catch (...) {
        return std::nullopt;
    }
}

// The kinds of value the store holds; anything else is refused on the way in.
bool storable(const json& v) {
    if (v.is_number_float()) return std::isfinite(v.get<double>());
    // One level is taken by the store's own object.
    return v.is_number() || v.is_string() ||
           (v.is_object() && nestsWithin(v, kDefaultsMaxDepth - 1));
}

} // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults store(defaultsPathOfUser());
    return store;
}

UserDefaults::UserDefaults(std::string path)
    : path_(std::move(path)), pending_(std::make_unique<PendingDefaults>(path_)) {}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::settle(double seconds) const {
    return pending_->settle(seconds);
}

std::optional<double> UserDefaults::number(std::string_view key) const {
    auto v = storedValue(path_, *pending_, key, [](const json& j) { return j.is_number(); });
    if (!v) return std::nullopt;
    return v->get<double>();
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto v = storedValue(path_, *pending_, key, [](const json& j) { return j.is_string(); });
    if (!v) return std::nullopt;
    return v->get<std::string>();
}

std::optional<nlohmann::json> UserDefaults::dictionary(std::string_view key) const {
    return storedValue(path_, *pending_, key, [](const json& j) { return j.is_object(); });
}

bool UserDefaults::setNumber(std::string_view key, double value) try {
    return setValues(json::object({{key, value}})); // refuses a value that is not finite
} catch (...) {
    return false;
}

bool UserDefaults::setString(std::string_view key, std::string_view value) try {
    return setValues(json::object({{key, value}}));
} catch (...) {
    return false;
}

bool UserDefaults::setDictionary(std::string_view key, const nlohmann::json& object) try {
    if (!object.is_object()) return false;
    return setValues(json::object({{key, object}}));
} catch (...) {
    return false;
}

bool UserDefaults::remove(std::string_view key) try {
    return setValues(json::object(), {std::string(key)});
} catch (...) {
    return false;
}

bool UserDefaults::setValues(const nlohmann::json& values,
                             const std::vector<std::string>& removals) try {
    if (!values.is_object()) return false;
    for (const auto& [key, value] : values.items())
        if (!storable(value)) return false;
    // Throws on a string that is not UTF-8, before it could wait with other changes and fail
    // them all; values that alone would overfill the store are refused the same way.
    if (values.dump().size() > kDefaultsMaxBytes) return false;
    return pending_->write(values, removals);
} catch (...) {
    return false;
}

} // namespace zk::support
