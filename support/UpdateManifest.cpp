// The release manifest: which members are taken from it, and how they are stored.
#include "BoundedJson.h"
#include "DefaultsFile.h"
#include "UpdateCheckInternal.h"

#include <cmath>

namespace zk::ui::update::detail {
namespace {

using nlohmann::json;

bool isPlain(const json& value) {
    return value.is_null() || value.is_boolean() || value.is_number() ||
           (value.is_string() && value.get_ref<const std::string&>().size() <= kTextMaxBytes);
}

// A product's member: a plain value or a short list of them; null when neither.
std::optional<json> boundedField(const json& value) {
    if (isPlain(value)) return value;
    if (!value.is_array()) return std::nullopt;
    json list = json::array();
    for (const json& item : value) {
        if (list.size() == kListMaxItems) break;
        if (isPlain(item)) list.push_back(item);
    }
    return list;
}

// A product: a plain value, or an object of bounded members.
std::optional<json> boundedProduct(const json& value) {
    if (isPlain(value)) return value;
    if (!value.is_object()) return std::nullopt;
    json product = json::object();
    for (const auto& [key, field] : value.items()) {
        if (product.size() == kPluginMaxFields) break;
        if (key.size() > kKeyMaxBytes) continue;
        if (auto kept = boundedField(field)) product[key] = std::move(*kept);
    }
    return product;
}

json boundedPlugins(const json& plugins) {
    json kept = json::object();
    std::size_t bytes = 2; // the braces
    for (const auto& [key, value] : plugins.items()) {
        if (kept.size() == kPluginsMaxEntries) break;
        if (key.size() > kKeyMaxBytes) continue;
        auto product = boundedProduct(value);
        if (!product) continue;
        // As written: the name and value with their quotes, colon and comma (escapes included).
        const std::size_t size = json(key).dump().size() + product->dump().size() + 2;
        if (bytes + size > kPluginsMaxBytes) break;
        bytes += size;
        kept[key] = std::move(*product);
    }
    return kept;
}

} // namespace

std::optional<Manifest> parseManifest(std::string_view body) {
    try {
        auto json = support::parseBoundedJson(body, kManifestMaxDepth);
        if (!json || !json->is_object()) return std::nullopt;
        auto version = json->find("version");
        if (version == json->end() || !version->is_string() ||
            version->get_ref<const std::string&>().size() > kVersionMaxBytes)
            return std::nullopt;
        Manifest m;
        m.version = version->get<std::string>();
        if (auto url = json->find("url"); url != json->end() && url->is_string() &&
                                          url->get_ref<const std::string&>().size() <= kUrlMaxBytes)
            m.url = url->get<std::string>();
        if (auto plugins = json->find("plugins"); plugins != json->end() && plugins->is_object())
            m.plugins = boundedPlugins(*plugins);
        return m;
    } catch (...) {
        return std::nullopt;
    }
}

bool storeManifest(const Manifest& manifest, support::UserDefaults& store, double now) {
    try {
        nlohmann::json values = {{kLatestKey, manifest.version}, {kCheckedAtKey, now}};
        std::vector<std::string> removals;
        if (manifest.url) values[kUrlKey] = *manifest.url;
        if (manifest.plugins)
            values[kPluginsKey] = *manifest.plugins;
        else
            removals.emplace_back(kPluginsKey);
        return store.setValues(values, removals);
    } catch (...) {
        return false;
    }
}

bool isDue(const support::UserDefaults& store, double now) {
    double checkedAt = 0.0; // absent or not a number: never checked
    try {
        // One read of the store for both keys.
        const support::DefaultsContent content = support::readDefaultsFile(store.path());
        if (content.status != support::DefaultsContent::Status::Store) return true;
        const auto& values = content.values;
        if (auto plugins = values.find(kPluginsKey);
            plugins == values.end() || !plugins->is_object())
            return true;
        if (auto at = values.find(kCheckedAtKey); at != values.end() && at->is_number())
            checkedAt = at->get<double>();
    } catch (...) {
        return true;
    }
    const double elapsed = now - checkedAt;
    return !(elapsed >= 0.0 && elapsed < kThrottleSeconds);
}

std::string builtInUrl() {
    return std::string("https://") + ZK_UPDATE_HOST + "/zelvik_sound_plugins/version.json";
}

} // namespace zk::ui::update::detail
